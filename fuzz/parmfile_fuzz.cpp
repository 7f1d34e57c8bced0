// Feeds arbitrary files to the header reader: every file must give one of the
// reader's results and leave every byte beyond a destination untouched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "parmfile.h"
#include "temp_path.h"

namespace {

constexpr size_t kCanary = 16;

struct Guarded {
  char value[80];
  unsigned char canary[kCanary];
};

const char* FixturePath() {
  static const std::string path = MakeTempFile("quendrix-fuzz");
  if (path.empty())
    abort();
  return path.c_str();
}

void WriteFixture(const uint8_t* data, size_t size) {
  FILE* file = fopen(FixturePath(), "wb");
  if (file == nullptr)
    abort();
  if (size > 0 && fwrite(data, 1, size, file) != size)
    abort();
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteFixture(data, size);
  Guarded values[PARM_MAX_ENTRIES];
  uint16_t numbers[PARM_MAX_ENTRIES];
  std::memset(values, 0, sizeof values);
  for (Guarded& guarded : values)
    std::memset(guarded.canary, 0xA5, kCanary);

  // The program's table, and the same keywords read as numbers with small
  // destinations, chosen by the file's length so both are explored.
  ParmTable table = ParmUpdateFileTemplate;
  const bool asNumbers = size % 2 == 1;
  for (int i = 0; i < table.entryCount; ++i) {
    if (asNumbers) {
      table.entries[i].valueType = PARM_NUMBER;
      table.entries[i].destination = &numbers[i];
    } else {
      table.entries[i].valueSize = static_cast<int8_t>(80 - i * 19);
      table.entries[i].destination = values[i].value;
    }
  }
  int16_t result = ParmFileRetrieve(FixturePath(), &table);
  if (result < -1 || result > table.entryCount)
    abort();
  for (int i = 0; i < PARM_MAX_ENTRIES; ++i) {
    for (size_t c = 0; c < kCanary; ++c) {
      if (values[i].canary[c] != 0xA5)
        abort();
    }
    if (!asNumbers && i < table.entryCount) {
      const size_t size = static_cast<size_t>(table.entries[i].valueSize);
      if (std::memchr(values[i].value, '\0', size) == nullptr)
        abort();
      for (size_t c = size; c < sizeof values[i].value; ++c) {
        if (values[i].value[c] != '\0')
          abort();
      }
    }
  }
  return 0;
}
