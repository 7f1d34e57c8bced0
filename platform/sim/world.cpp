#include "world.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

World* world = nullptr;

int64_t UsToNs(int64_t us) {
  // Times too large to multiply become kNeverNs, so kNever cannot overflow.
  return us >= LinePeer::kNever / 1000 ? kNeverNs : us * 1000;
}

// When the byte at the head of the transmit buffer is complete at the far end.
int64_t TxHeadDoneNs(const World& w) {
  if (w.tx.empty() || !w.port.open)
    return kNeverNs;
  int64_t start = std::max(w.txLineFreeNs, w.tx.front().queuedNs);
  // Holds may overlap in any order, so the scan repeats until none contains the start. With holds
  // 50-80 and 10-60, a start of 20 moves to 60, then to 80.
  bool moved = true;
  while (moved) {
    moved = false;
    for (const CtsHold& hold : w.ctsHolds) {
      if (start >= hold.fromNs && start < hold.untilNs) {
        start = hold.untilNs;
        moved = true;
      }
    }
  }
  return start + (w.lineTiming ? kLineByteNs : 0);
}

// When the peer's next byte is complete at the host.
int64_t RxHeadDoneNs(const World& w) {
  if (w.peer == nullptr || w.peer->Output().empty())
    return kNeverNs;
  int64_t emitted = UsToNs(w.peer->Output().front().timeUs);
  if (!w.lineTiming)
    return emitted;
  // Bytes emitted together queue behind each other: two emitted at 0 are complete at 520833 and
  // 1041666 ns.
  return std::max(emitted, w.rxLineFreeNs) + kLineByteNs;
}

int64_t PeerTimerNs(const World& w) {
  if (w.peer == nullptr)
    return kNeverNs;
  return UsToNs(w.peer->NextTimerUs());
}

int64_t Earliest(const std::vector<int64_t>& times) {
  int64_t next = kNeverNs;
  for (int64_t at : times)
    next = std::min(next, at);
  return next;
}

int64_t NextBreakNs(const World& w) {
  return std::min(Earliest(w.breaks), Earliest(w.terminations));
}

int64_t NextStopNs(const World& w) {
  int64_t next = kNeverNs;
  for (const Stop& stop : w.stops)
    next = std::min(next, stop.atNs);
  return next;
}

void RaiseBreak(World& w) {
  if (w.breakHandler == nullptr) {
    w.breakEnded = true;
    return;
  }
  ++w.breakHandlerCalls;
  if (w.breakHandler() == 0)
    w.breakEnded = true;
}

void RaiseTerminate(World& w) {
  if (w.transferRunning || w.dialogueWatched)
    w.stopRequested = true;
  else
    w.terminateEnded = true;
}

}  // namespace

World& TheWorld() {
  if (world == nullptr) {
    world = new World();
    std::memset(world->screen, ' ', sizeof world->screen);
  }
  return *world;
}

int64_t NextEventNs() {
  const World& w = TheWorld();
  return std::min(
      {TxHeadDoneNs(w), RxHeadDoneNs(w), PeerTimerNs(w), NextBreakNs(w), NextStopNs(w)});
}

void AdvanceTo(int64_t targetNs) {
  World& w = TheWorld();
  if (targetNs < w.nowNs)
    targetNs = w.nowNs;
  if (targetNs > w.limitNs && w.onLimit)
    w.onLimit();
  for (;;) {
    const int64_t tx = TxHeadDoneNs(w);
    const int64_t rx = RxHeadDoneNs(w);
    const int64_t timer = PeerTimerNs(w);
    const int64_t brk = NextBreakNs(w);
    const int64_t stop = NextStopNs(w);
    const int64_t next = std::min({tx, rx, timer, brk, stop});
    if (next > targetNs)
      break;
    // An event may already be overdue, and the clock must not run backwards.
    w.nowNs = std::max(w.nowNs, next);
    if (next == stop) {
      // The program stands still while the line and the adapter go on; its
      // wait ends once it is continued.
      const auto taken = std::find_if(w.stops.begin(), w.stops.end(),
                                      [stop](const Stop& s) { return s.atNs == stop; });
      // The stop lengthens this advance: with a target of 5 ms, a 10 ms stop at 3 ms moves it to
      // 13 ms, and events up to then are still handled.
      targetNs = std::max(targetNs, taken->atNs + taken->forNs);
      w.stops.erase(taken);
      ++w.continuations;
    } else if (next == timer) {
      w.peer->AdvanceTo(w.nowNs / 1000);
    } else if (next == tx) {
      uint8_t byte = w.tx.front().byte;
      w.tx.pop_front();
      w.txLineFreeNs = w.nowNs;
      if (w.keepLineLog)
        w.lineLog.push_back({w.nowNs / 1000, true, byte});
      if (w.peer != nullptr) {
        // The peer's timers catch up before it sees the byte, so that it handles them in time
        // order.
        w.peer->AdvanceTo(w.nowNs / 1000);
        w.peer->Input(w.nowNs / 1000, byte);
      }
    } else if (next == rx) {
      uint8_t byte = w.peer->Output().front().byte;
      w.peer->Output().pop_front();
      w.rxLineFreeNs = w.nowNs;
      if (w.keepLineLog)
        w.lineLog.push_back({w.nowNs / 1000, false, byte});
      // Bytes that reach a closed port or a full buffer are lost.
      if (w.port.open && static_cast<int>(w.rx.size()) < kBufferSize)
        w.rx.push_back(byte);
    } else if (brk == Earliest(w.breaks)) {
      // Only one entry goes, so two breaks due at the same instant are both raised.
      w.breaks.erase(std::find(w.breaks.begin(), w.breaks.end(), brk));
      RaiseBreak(w);
    } else {
      w.terminations.erase(std::find(w.terminations.begin(), w.terminations.end(), brk));
      RaiseTerminate(w);
    }
  }
  w.nowNs = targetNs;
  if (w.peer != nullptr)
    w.peer->AdvanceTo(w.nowNs / 1000);
}

void NotifyConsole() {
  World& w = TheWorld();
  if (w.consoleObserver)
    w.consoleObserver();
}

}  // namespace sim
