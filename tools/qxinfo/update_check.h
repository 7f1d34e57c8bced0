// qxinfo check FILE: what quendrix would make of an update file, told
// without opening a port.
#ifndef QUENDRIX_QXINFO_UPDATE_CHECK_H
#define QUENDRIX_QXINFO_UPDATE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "json_output.h"

struct FileCheck {
  std::string name;
  bool headerRead = false;  // false: the header could not be opened at all
  std::string product;
  std::string version;
  std::string method;
  bool found = false;  // the file exists; then its size
  int64_t size = 0;
  std::vector<std::string> refusals;  // in quendrix's order; none: it takes the file
};

FileCheck CheckFile(const char* fileName);

// The facts of a check, as the manual documents them.
JsonObject FileCheckJson(const FileCheck& check);

// Returns the exit status: 0 when quendrix would take the file, 1 when not.
int CheckUpdateFile(const char* fileName, bool json);

#endif
