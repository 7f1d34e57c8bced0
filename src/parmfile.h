// The keyword header of a parameter file.
#ifndef QUENDRIX_PARMFILE_H
#define QUENDRIX_PARMFILE_H

#include <cstdint>

enum { PARM_NUMBER = 0, PARM_TEXT = 1 };
enum { PARM_NAME_SIZE = 30, PARM_MAX_ENTRIES = 10 };

struct ParmEntry {
  char keyword[PARM_NAME_SIZE];
  uint8_t valueType;
  int8_t valueSize;
  void* destination;
};

struct ParmTable {
  char sectionName[PARM_NAME_SIZE];
  char delimiter;
  int8_t entryCount;
  ParmEntry entries[PARM_MAX_ENTRIES];
};

// The update file's keyword table; callers copy it and set the destinations.
extern const ParmTable ParmUpdateFileTemplate;

// The results of ParmFileRetrieve besides the number (from 1) of an entry
// whose value is invalid.
enum { PARM_RESULT_READ = 0, PARM_RESULT_UNKNOWN_KEYWORD = -1, PARM_RESULT_CANNOT_OPEN = -2 };

// PARM_RESULT_READ, PARM_RESULT_UNKNOWN_KEYWORD, PARM_RESULT_CANNOT_OPEN, or
// the number of an invalid entry.
int16_t ParmFileRetrieve(const char* path, ParmTable* table);

// The word that named no entry, after a result of PARM_RESULT_UNKNOWN_KEYWORD;
// as it stood in the file.
const char* ParmUnknownKeyword();

#endif
