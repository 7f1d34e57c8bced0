// The update procedure, firmware versions and the Ctrl-Break shut-out.
#ifndef QUENDRIX_DOWNLOAD_H
#define QUENDRIX_DOWNLOAD_H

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

int16_t Download(const ProgramOptions* options);

#endif
