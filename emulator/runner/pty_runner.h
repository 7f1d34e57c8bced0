// Drives a line peer in real time on a file descriptor (the master of a
// pseudo-terminal): bytes read go in at the time they arrive, the peer's
// bytes go out when they fall due.
#ifndef QUENDRIX_EMULATOR_PTY_RUNNER_H
#define QUENDRIX_EMULATOR_PTY_RUNNER_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "line_peer.h"

class PtyRunner {
 public:
  enum class End { kStopped, kDone, kDeviceError };

  // The peer's time 0 is the moment of construction.
  PtyRunner(int fd, LinePeer& peer);
  ~PtyRunner();
  PtyRunner(const PtyRunner&) = delete;
  PtyRunner& operator=(const PtyRunner&) = delete;

  // Runs until Stop(), until done() holds with no output left (checked at
  // least every 100 ms), or until the device fails.
  End Run(const std::function<bool()>& done = {});
  // Safe from another thread and from a signal handler.
  void Stop();
  int64_t NowUs() const;

 private:
  bool WriteDue(int64_t nowUs);
  bool ReadAll();
  int PollTimeoutMs(int64_t nowUs, bool checkDone) const;

  int fd_;
  LinePeer& peer_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  bool writeBlocked_ = false;
  std::chrono::steady_clock::time_point origin_;
};

#endif
