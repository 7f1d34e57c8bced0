// The program's settings, the environment variables QUENDRIX_*: read once at
// the start of a run, checked before anything opens, and asked here by every
// module that uses one.
#ifndef QUENDRIX_SETTINGS_H
#define QUENDRIX_SETTINGS_H

#include <cstdint>

// Reads every setting from the environment; nothing looks there again for
// the rest of the run. The device settings QUENDRIX_COMn and QUENDRIX_TLS_CA
// go to the ports, which map COMn to its device for every caller.
void SettingsRead();

// Starts the run's report when QUENDRIX_REPORT asks for one, never over the
// update file; a report that cannot be made is told by SettingsCheck.
void SettingsOpenReport(const char* updateFile);

// 1 when every setting that a run on COMn (port 1 to 4) with this update file
// uses can be used; the trace is then open when one is set, since a trace
// setting is good when its file can be created. Otherwise 0, after one line
// on standard error about the first setting that cannot be used.
int16_t SettingsCheck(int16_t port, const char* updateFile);

// The longest default password the start command can carry between its quotes.
enum { DEFAULT_PASSWORD_MAX = 77 };

// The password set on an adapter whose own cannot be read: QUENDRIX_PASSWORD,
// or the built-in default. Null when the setting is refused.
const char* DefaultPassword();

// The questions asked before a doubtful update, as bits of a set: another
// product, earlier firmware than the adapter's, the same firmware.
enum { QUESTION_OTHER = 1, QUESTION_OLDER = 2, QUESTION_SAME = 4 };
enum { ALLOW_UNSET = -1 };

// The questions that QUENDRIX_ALLOW answers with yes, by their names other,
// older and same separated by commas; it answers the others with no.
// ALLOW_UNSET without the setting: the user answers.
int16_t AllowedQuestions();

// 1 when a run that reached the adapter leaves its record in the system log
// (QUENDRIX_SYSLOG is not off); socketPath is then the log socket the
// setting names, or null for the system's own.
int16_t SystemLogWanted(const char** socketPath);

// How long after a caller's identification of the adapter a run may leave
// out its first listen for a waiting receiver.
enum { IDENTIFIED_FRESH_MS = 5000 };

// How many ms ago a caller that holds the port identified the adapter in
// command mode, by QUENDRIX_IDENTIFIED_AT, when that is at most
// IDENTIFIED_FRESH_MS ago; -1 otherwise (unset, older, or ahead of the clock),
// and the run listens first as always.
int64_t IdentifiedMsAgo();

// The name of one question, as QUENDRIX_ALLOW names it; empty for no question.
const char* QuestionWord(int16_t question);

#endif
