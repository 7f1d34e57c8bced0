// The keyword header at the front of an update file, as the adapter reads it
// from the file it received: KEYWORD: VALUE lines up to the Ctrl-Z.
#ifndef QUENDRIX_EMULATOR_UPDATE_HEADER_H
#define QUENDRIX_EMULATOR_UPDATE_HEADER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The value of the keyword's line, without the blanks after the colon; none
// when the header has no such line.
std::optional<std::string> UpdateHeaderValue(const std::vector<uint8_t>& file,
                                             const std::string& keyword);

#endif
