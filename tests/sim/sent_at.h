// When the program put a text on the simulated line.
#ifndef QUENDRIX_TESTS_SIM_SENT_AT_H
#define QUENDRIX_TESTS_SIM_SENT_AT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim.h"

// When the program started to put this text on the line, in ms: its first
// occurrence, or the one after as many others; -1 when it never did.
inline int64_t SentAt(const std::string& text, size_t occurrence = 0) {
  std::string host;
  std::vector<int64_t> times;
  for (const sim::LineByte& b : sim::LineLog()) {
    if (!b.fromHost)
      continue;
    host += static_cast<char>(b.byte);
    times.push_back(b.timeUs);
  }
  size_t at = host.find(text);
  for (size_t i = 0; i < occurrence && at != std::string::npos; ++i)
    at = host.find(text, at + 1);
  return at == std::string::npos ? -1 : times[at] / 1000;
}

#endif
