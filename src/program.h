// The program driver: command line and entry.
#ifndef QUENDRIX_PROGRAM_H
#define QUENDRIX_PROGRAM_H

#include <climits>
#include <cstdint>

#include "files.h"

enum {
  PARAM_OK = 0,
  PARAM_HELP = 1,  // /? or --help
  PARAM_BAD_PORT = 2,
  PARAM_NO_ACCESS = 3,
  PARAM_NO_FILE = 4,
  PARAM_BAD_ARGUMENT = 5,
  PARAM_VERSION = 6,  // --version
};

// Exit statuses.
enum {
  EXIT_UPDATED = 0,
  EXIT_NOT_UPDATED = 1,
  EXIT_USAGE_ERROR = 2,
  EXIT_UNDER_WINDOWS = 3,
  EXIT_DECLINED = 4,
  EXIT_FAILED_IN_DOWNLOAD_MODE = 5,
  EXIT_OTHER_REVISION = 6,
  EXIT_TERMINATED = 128 + 15,  // as an end by SIGTERM
};

// A file name is kept whole, up to the system's path limit.
enum { FILE_NAME_SIZE = PATH_MAX };

struct ProgramOptions {
  int16_t Port;
  char FileName[FILE_NAME_SIZE];
  char AccessCause[FILE_CAUSE_SIZE];  // why the file failed the access test
  const char* Refused;  // the argument that ended the parse with an error, null for none
};

int16_t ParseParameters(int argc, char** argv, ProgramOptions* options);

// The program's entry, which main calls as it is called; the tests call it
// too, on the backend they link.
int QuendrixMain(int argc, char** argv);
int16_t usage();

#endif
