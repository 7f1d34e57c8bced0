// The data of a YMODEM block 0: name NUL length mtime mode ... NUL fill.
#ifndef QUENDRIX_EMULATOR_BATCH_HEADER_H
#define QUENDRIX_EMULATOR_BATCH_HEADER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BatchHeader {
  std::string name;                // empty: the end-of-batch block
  std::optional<int64_t> length;   // decimal; absent when the sender gave none
  std::optional<int64_t> mtime;    // octal seconds since 1970
  std::vector<std::string> extra;  // fields after the length, mtime included, as sent
};

BatchHeader ParseBatchHeader(const std::vector<uint8_t>& data);

#endif
