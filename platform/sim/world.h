// The simulated world's state and its virtual clock. Every wait of the
// program advances the clock through AdvanceTo, which delivers line bytes,
// runs the peer's timers and raises scheduled breaks in time order.
#ifndef QUENDRIX_SIM_WORLD_H
#define QUENDRIX_SIM_WORLD_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sim.h"

namespace sim {

constexpr int64_t kNeverNs = INT64_MAX;
// The receive buffer, as the original library's 1050 characters.
constexpr int kBufferSize = 1050;

struct QueuedByte {
  int64_t queuedNs;
  uint8_t byte;
};

struct Key {
  int64_t atNs;
  int code;
};

struct Stop {
  int64_t atNs;
  int64_t forNs;
};

// A span in which the terminal takes no output.
struct ConsoleStall {
  int64_t fromNs;
  int64_t untilNs;
};

struct CtsHold {
  int64_t fromNs;
  int64_t untilNs;
};

struct World {
  int64_t nowNs = 0;
  int64_t limitNs = kNeverNs;
  std::function<void()> onLimit;

  LinePeer* peer = nullptr;
  bool lineTiming = false;
  std::vector<CtsHold> ctsHolds;
  bool present[4] = {true, true, true, true};
  PortState port{};
  std::deque<QueuedByte> tx;
  int64_t txLineFreeNs = 0;
  std::deque<uint8_t> rx;
  int64_t rxLineFreeNs = 0;
  std::vector<LineByte> lineLog;
  bool keepLineLog = true;

  char screen[25][80];
  int column = 1;
  int row = 1;
  int cursorShape = 1;
  std::string transcript;
  std::string errors;
  std::vector<std::string> systemLog;  // each record as "socket|line", "-" for the system's own
  bool outputTerminal = true;
  bool errorTerminal = true;
  bool inputTerminal = true;
  std::string terminalNotes;  // what went to the controlling terminal
  std::string endNote;
  std::function<void()> consoleObserver;
  // Spans in which the terminal takes no output, and the screen as it was
  // when a frame began in one of them.
  std::vector<ConsoleStall> consoleStalls;
  bool frameDropped = false;
  char frameScreen[25][80];
  int frameColumn = 1;
  int frameRow = 1;
  size_t frameTranscript = 0;

  std::deque<Key> keys;
  int keysRead = 0;
  int inputDiscards = 0;

  std::vector<Tone> tones;

  DosWorld dosWorld = DosWorld::PlainDos;
  std::vector<uint16_t> multiplexCalls;
  int breakCheck = 0;
  int16_t (*breakHandler)() = nullptr;
  std::vector<int64_t> breaks;
  int breakHandlerCalls = 0;
  bool breakEnded = false;

  std::vector<int64_t> terminations;
  bool transferRunning = false;
  bool dialogueWatched = false;
  bool stopRequested = false;
  bool terminateEnded = false;

  std::vector<Stop> stops;
  int32_t continuations = 0;
};

World& TheWorld();

// Runs the world up to targetNs (never backwards).
void AdvanceTo(int64_t targetNs);

// The earliest time at which something happens by itself, or kNeverNs.
int64_t NextEventNs();

void NotifyConsole();

}  // namespace sim

#endif
