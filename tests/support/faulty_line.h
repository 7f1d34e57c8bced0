// A line that misbehaves between the program and the adapter model, on cue
// from a seeded generator: bytes delayed, lost, doubled or corrupted in either
// direction, stray characters and garbage answer lines, silences, and an
// adapter that is power-cycled in the middle. Faults stop after a while, so
// that every run can end.
#ifndef QUENDRIX_TESTS_FAULTY_LINE_H
#define QUENDRIX_TESTS_FAULTY_LINE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "line_peer.h"
#include "terminal_adapter.h"

struct LineFaults {
  double lose = 0;     // chance of each byte, each way
  double doubled = 0;  // chance of each byte, each way
  double corrupt = 0;  // chance of each byte, each way
  double delay = 0;    // chance of each byte being held up to delayMaxUs
  int64_t delayMaxUs = 0;
  std::vector<int64_t> strayAtUs;                     // a stray byte to the host
  std::vector<int64_t> garbageAtUs;                   // a garbage answer line to the host
  std::vector<std::pair<int64_t, int64_t>> silences;  // the adapter's output lost
  int64_t powerCycleAtUs = LinePeer::kNever;          // a fresh adapter from then on
  int64_t quietFromUs = 0;                            // no byte faults from then on
};

class FaultyLine : public LinePeer {
 public:
  FaultyLine(const AdapterSettings& settings, const LineFaults& faults, uint32_t seed);

  void Input(int64_t timeUs, uint8_t byte) override;
  void AdvanceTo(int64_t timeUs) override;
  int64_t NextTimerUs() const override;

  // The adapters as they were powered in turn: the last is the one that is on.
  const std::vector<std::unique_ptr<TerminalAdapter>>& adapters() const { return adapters_; }

 private:
  bool Faulty(int64_t timeUs, double chance);
  uint8_t Corrupted(uint8_t byte);
  // Passes a byte on in its direction, with the line's faults.
  void Carry(int64_t timeUs, uint8_t byte, bool toAdapter);
  void ToAdapter(const TimedByte& byte);
  void TakeOutput(int64_t timeUs);
  bool Silent(int64_t timeUs) const;
  int64_t NextEventUs() const;

  AdapterSettings settings_;
  LineFaults faults_;
  std::mt19937 random_;
  std::vector<std::unique_ptr<TerminalAdapter>> adapters_;
  // Bytes on their way, each direction in order, held up by the faults.
  std::deque<TimedByte> toAdapter_;
  std::deque<TimedByte> toHost_;
  size_t nextStray_ = 0;
  size_t nextGarbage_ = 0;
  bool powerCycled_ = false;
};

#endif
