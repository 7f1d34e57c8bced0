/*
 * Scans the file line by line up to Ctrl-Z or its end and returns the value of the first line with
 * the keyword.
 */
#include "update_header.h"

namespace {

constexpr uint8_t kCtrlZ = 0x1A;

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::optional<std::string> UpdateHeaderValue(const std::vector<uint8_t>& file,
                                             const std::string& keyword) {
  std::string line;
  for (size_t i = 0; i <= file.size(); ++i) {
    // The end also closes a line, so a last line without a line feed is still examined.
    const bool end = i == file.size() || file[i] == kCtrlZ;
    if (!end && file[i] != '\n') {
      if (file[i] != '\r')
        line += static_cast<char>(file[i]);
      continue;
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t keyEnd = colon;
      while (keyEnd > 0 && Blank(line[keyEnd - 1]))
        --keyEnd;
      size_t keyBegin = 0;
      while (keyBegin < keyEnd && Blank(line[keyBegin]))
        ++keyBegin;
      // Exact match, case included: " VERSION : 3D" yields 3D for VERSION.
      if (line.compare(keyBegin, keyEnd - keyBegin, keyword) == 0) {
        size_t value = colon + 1;
        while (value < line.size() && Blank(line[value]))
          ++value;
        return line.substr(value);
      }
    }
    if (end)
      break;
    line.clear();
  }
  return std::nullopt;
}
