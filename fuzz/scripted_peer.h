// The far end of the line for the fuzz targets: it sends a script of bytes at
// its own times and ignores what it receives. A script is read from fuzz
// input as pairs of a gap (below 128: steps of a millisecond; from 128 up:
// steps of 50 ms) and a byte.
#ifndef QUENDRIX_FUZZ_SCRIPTED_PEER_H
#define QUENDRIX_FUZZ_SCRIPTED_PEER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "line_peer.h"

class ScriptedPeer : public LinePeer {
 public:
  explicit ScriptedPeer(const std::vector<TimedByte>& bytes) {
    for (const TimedByte& b : bytes)
      Emit(b.timeUs, b.byte);
  }
  void Input(int64_t, uint8_t) override {}
  void AdvanceTo(int64_t) override {}
  int64_t NextTimerUs() const override { return kNever; }
};

inline std::vector<TimedByte> ReadScript(const uint8_t* data, size_t size) {
  std::vector<TimedByte> script;
  int64_t atUs = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t gap = data[i];
    atUs += gap < 128 ? gap * 1000LL : (gap - 128) * 50000LL;
    script.push_back({atUs, data[i + 1]});
  }
  return script;
}

#endif
