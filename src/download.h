// The update procedure, firmware versions and the Ctrl-Break shut-out.
#ifndef QUENDRIX_DOWNLOAD_H
#define QUENDRIX_DOWNLOAD_H

#include <cstdint>

#include "program.h"

// The texts of the dialogue and of the file's header, the terminator included.
enum { TEXT_SIZE = 80 };

struct VersionId {
  int16_t number;
  int16_t letterRank;
  int16_t pointNumber;
};

int16_t ConvertVersionString(const char* text, VersionId* version);
int16_t CompareVersionStrings(const VersionId* first, const VersionId* second);

void Uninterruptable(int16_t flag);
int16_t newctrlbreak();

// 1 when a METHOD value, or the adapter's reply to the start command, names
// the download method the program speaks: it begins with "QUENDRIX YG",
// ignoring case.
int16_t MethodSupported(const char* text);

// The questions an update of the adapter with the file asks before it goes on.
int16_t UpdateQuestions(const char* adapterProduct, const VersionId* adapterVersion,
                        const char* fileProduct, const VersionId* fileVersion);

// Sends the identification and reads its answer on the open port, the echo of
// the command passed over: MR_OK once the adapter answered it, with what its
// labelled lines told in product and revision (80 bytes each, left as they
// were when a line is missing), MR_ERROR when it refused, MR_NONE when silent.
int16_t IdentifyAdapter(char* product, char* revision);

// Download's results: what the adapter holds afterwards.
enum {
  DOWNLOAD_FAILED = 0,   // failed before the adapter could enter download mode: unchanged
  DOWNLOAD_UPDATED = 1,  // the file's revision runs, or which one runs cannot be told
  DOWNLOAD_DECLINED = 2,
  DOWNLOAD_FAILED_IN_DOWNLOAD_MODE = 3,  // it may wait for a file
  DOWNLOAD_OTHER_REVISION = 4,           // updated, but it reports a revision other than the file's
  DOWNLOAD_TERMINATED = 5,  // a termination request stopped it before download mode: unchanged
};

int16_t Download(const ProgramOptions* options);

#endif
