// Drives a line peer in real time on a file descriptor (the master of a
// pseudo-terminal): bytes read go in at the time they arrive, the peer's
// bytes go out when they fall due. At line speed each byte also takes its
// time on the line in either direction, as the simulated line models it.
// With a wander, the host's bytes leave the device on a clock that runs up to
// that much ahead of or behind the line's own, as an adapter that takes them
// in bursts does; on average the line keeps its speed.
#ifndef QUENDRIX_EMULATOR_PTY_RUNNER_H
#define QUENDRIX_EMULATOR_PTY_RUNNER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>

#include "line_peer.h"

class PtyRunner {
 public:
  enum class End { kStopped, kDone, kDeviceError };

  // The peer's time 0 is the moment of construction. byteNs is a byte's time
  // on the line (kLineByteNs for 19200 baud); 0 carries bytes at once.
  // wanderNs (at line speed only) is how far the drain may run from the line.
  PtyRunner(int fd, LinePeer& peer, int64_t byteNs = 0, int64_t wanderNs = 0);
  ~PtyRunner();
  // A byte's time on a line that runs at percent of 19200 baud.
  static int64_t ByteNsAt(double percent);
  PtyRunner(const PtyRunner&) = delete;
  PtyRunner& operator=(const PtyRunner&) = delete;

  // Runs until Stop(), until done() holds with no output left (checked at
  // least every 100 ms), or until the device fails.
  End Run(const std::function<bool()>& done = {});
  // Safe from another thread and from a signal handler.
  void Stop();
  int64_t NowUs() const;
  // The moment the peer's time counts from.
  std::chrono::steady_clock::time_point origin() const { return origin_; }

 private:
  static constexpr int64_t kLineIdle = LinePeer::kNever;

  int64_t NowNs() const;
  bool ReadAll();
  bool ReadDue(int64_t nowNs);
  bool HostBytesWaiting() const;
  bool WriteDue(int64_t nowNs);
  int64_t AtHostNs(const TimedByte& out, int64_t lineFreeNs) const;
  int64_t NextWakeNs(int64_t nowNs, bool checkDone) const;
  void NextStretch();

  int fd_;
  LinePeer& peer_;
  const int64_t byteNs_;
  const int64_t wanderNs_;
  // The drain's byte time over the present stretch of host bytes, how many of
  // them are left in it and how far the drain then stands from the line.
  int64_t stretchByteNs_;
  int64_t stretchLeft_ = 0;
  int64_t offsetNs_ = 0;
  std::mt19937_64 random_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  bool writeBlocked_ = false;
  // At line speed: when the host's next byte, still in the device, is complete
  // at the peer, or kLineIdle when the host has nothing on the line.
  int64_t toPeerDueNs_ = kLineIdle;
  // When the line towards the host finished its last byte.
  int64_t toHostFreeNs_ = 0;
  std::chrono::steady_clock::time_point origin_;
};

#endif
