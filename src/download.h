// The update procedure, firmware versions and the Ctrl-Break shut-out.
#ifndef QUENDRIX_DOWNLOAD_H
#define QUENDRIX_DOWNLOAD_H

#include <cstddef>
#include <cstdint>

#include "main.h"

struct VersionId {
  int16_t number;
  int16_t letterRank;
  int16_t pointNumber;
};

int16_t ConvertVersionString(const char* text, VersionId* version);
int16_t CompareVersionStrings(const VersionId* first, const VersionId* second);

void Uninterruptable(int16_t flag);
int16_t newctrlbreak();

// The longest default password the start command can carry between its quotes.
enum { DEFAULT_PASSWORD_MAX = 77 };

// The setting's value: QUENDRIX_PASSWORD, or the built-in default. Null when
// the setting is too long to be used.
const char* DefaultPassword();

// 1 when a METHOD value, or the adapter's reply to the start command, names
// the download method the program speaks: it begins with "QUENDRIX YG",
// ignoring case.
int16_t MethodSupported(const char* text);

// The questions asked before a doubtful update, as bits of a set: another
// product, earlier firmware than the adapter's, the same firmware.
enum { QUESTION_OTHER = 1, QUESTION_OLDER = 2, QUESTION_SAME = 4 };
enum { ALLOW_UNSET = -1, ALLOW_REFUSED = -2 };

// The questions that the setting QUENDRIX_ALLOW answers with yes, by their
// names other, older and same separated by commas; it answers the others with
// no. ALLOW_UNSET without the setting (the user answers), ALLOW_REFUSED when
// it holds another word, which then goes into word (size bytes) unless null.
int16_t AllowedQuestions(char* word, size_t size);

// The questions an update of the adapter with the file asks before it goes on.
int16_t UpdateQuestions(const char* adapterProduct, const VersionId* adapterVersion,
                        const char* fileProduct, const VersionId* fileVersion);
// The name of one question, as QUENDRIX_ALLOW names it; empty for no question.
const char* QuestionWord(int16_t question);

// Sends the identification and reads its answer on the open port, the echo of
// the command passed over: MR_OK once the adapter answered it, with what its
// labelled lines told in product and revision (80 bytes each, left as they
// were when a line is missing), MR_ERROR when it refused, MR_NONE when silent.
int16_t IdentifyAdapter(char* product, char* revision);

// Download's results.
enum { DOWNLOAD_FAILED = 0, DOWNLOAD_UPDATED = 1, DOWNLOAD_DECLINED = 2 };

int16_t Download(const ProgramOptions* options);

#endif
