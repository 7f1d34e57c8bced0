// How an update ended, told beyond its numbered message: one line or more on
// standard error with the cause of a failure, or with what the adapter runs
// after a success. One entry for each way an update ends that has more to
// say, called where the update ends so, after its numbered message.
#ifndef QUENDRIX_OUTCOME_H
#define QUENDRIX_OUTCOME_H

#include <cstdint>

#include "download.h"

// The update file was refused for cause (ReadUpdateFile's).
void OutcomeFileRefused(const char* fileName, const char* cause);

// The user, or QUENDRIX_ALLOW, answered no to the last of the questions
// asked (a set of QUESTION_*).
void OutcomeDeclined(int16_t asked);

// The adapter answered ERROR to its identification.
void OutcomeNoIdentification();

// The adapter refused the start command.
void OutcomeRequestRejected();

// The adapter agreed to download with reply, a method the program does not speak.
void OutcomeAdapterMethod(const char* reply);

// The adapter agreed to download, then never asked for the file.
void OutcomeNotReady();

// The port of COMn opened, but the adapter did not answer the dialogue: that
// the device went away, or else what came back on it, and a modem manager
// that may have taken the answers.
void OutcomeNoAnswer(int16_t port);

// The transfer failed: how it ended, or that the device went away.
void OutcomeTransferFailed();

// The image was sent whole and acknowledged, then the adapter refused it;
// answered is true when it said so with an answer to its commands.
void OutcomeImageRefused(bool answered);

// The image was sent whole and acknowledged, then the adapter did not answer again.
void OutcomeImageUnanswered();

// The adapter answered after its restart. identified is the result of its
// second identification (MR_OK, MR_ERROR or MR_NONE), which found product
// and revision; lineLost is 1 when the line failed meanwhile. The file's
// VERSION is versionText, made into version. 0 when the adapter reports
// another revision than the file's, else 1.
int16_t OutcomeUpdated(int16_t identified, int16_t lineLost, const char* product,
                       const char* revision, const char* versionText, const VersionId* version);

#endif
