// The update file's keyword header, read into a record, and the verdict the
// program gives on it: the one reading that the update and qxinfo's check
// share, so that both take and refuse the same files in the same words.
#ifndef QUENDRIX_UPDATE_FILE_H
#define QUENDRIX_UPDATE_FILE_H

#include <cstdint>

#include "download.h"

enum { HEADER_CAUSE_SIZE = 256, UPDATE_FILE_TAKEN = -1 };

struct UpdateFileHeader {
  // The header's values, each empty when the header lacks it.
  char method[TEXT_SIZE];
  char product[TEXT_SIZE];
  char boardId[TEXT_SIZE];
  char cpuId[TEXT_SIZE];
  char version[TEXT_SIZE];
  // ParmFileRetrieve's result: PARM_RESULT_READ when the header was read whole.
  int16_t result;
  // Why the file is refused, outside text shown inert; empty when it is taken.
  char cause[HEADER_CAUSE_SIZE];
};

// Reads the header of fileName into header. Returns the numbered message
// that refuses the file (its value is header->result), or UPDATE_FILE_TAKEN.
int16_t ReadUpdateFile(const char* fileName, UpdateFileHeader* header);

#endif
