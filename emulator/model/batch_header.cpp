/*
 * Splits a block 0 into the file name and its blank-separated fields, reading the first as a
 * decimal length and the second as an octal time.
 */
#include "batch_header.h"

#include <limits>
#include <sstream>

namespace {

// Takes digits of the base alone, so a sign or an 8 in octal gives none; "644" in base 8 gives
// 420.
std::optional<int64_t> ParseNumber(const std::string& text, int base) {
  if (text.empty())
    return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    int digit = c - '0';
    if (digit < 0 || digit >= base)
      return std::nullopt;
    // A number beyond 64 bits announces nothing the model could hold.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / base)
      return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

BatchHeader ParseBatchHeader(const std::vector<uint8_t>& data) {
  BatchHeader header;
  size_t pos = 0;
  while (pos < data.size() && data[pos] != 0)
    header.name += static_cast<char>(data[pos++]);
  // Steps over the NUL; without one, pos passes the end and the fields stay empty.
  ++pos;
  std::string fields;
  while (pos < data.size() && data[pos] != 0)
    fields += static_cast<char>(data[pos++]);

  std::istringstream words(fields);
  std::string word;
  if (words >> word)
    header.length = ParseNumber(word, 10);
  while (words >> word)
    header.extra.push_back(word);
  if (!header.extra.empty())
    header.mtime = ParseNumber(header.extra.front(), 8);
  return header;
}
