// The far end of a serial line, driven by time: bytes in at a time, bytes out
// at times. The sim backend and the pseudo-terminal runner both drive it.
#ifndef QUENDRIX_PEER_LINE_PEER_H
#define QUENDRIX_PEER_LINE_PEER_H

#include <cstdint>
#include <deque>
#include <limits>

// One byte's time on a line at 19200 baud: a start bit, 8 data bits and a stop bit.
constexpr int64_t kLineByteNs = 10LL * 1000000000LL / 19200;

struct TimedByte {
  int64_t timeUs;
  uint8_t byte;
};

class LinePeer {
 public:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

  virtual ~LinePeer() = default;

  // A byte from the host has arrived at timeUs (never earlier than an earlier call).
  virtual void Input(int64_t timeUs, uint8_t byte) = 0;

  // Runs the peer's own timers up to and including timeUs.
  virtual void AdvanceTo(int64_t timeUs) = 0;

  // When the peer's next timer falls due, or kNever.
  virtual int64_t NextTimerUs() const = 0;

  // Bytes for the host, in non-decreasing time order. The driver pops what it delivers.
  std::deque<TimedByte>& Output() { return output_; }
  const std::deque<TimedByte>& Output() const { return output_; }

 protected:
  void Emit(int64_t timeUs, uint8_t byte) {
    if (!output_.empty() && output_.back().timeUs > timeUs)
      timeUs = output_.back().timeUs;
    output_.push_back({timeUs, byte});
  }

 private:
  std::deque<TimedByte> output_;
};

#endif
