// A point on the monotonic clock that a wait must not pass, and the poll() wait
// against it that every timed serial operation uses.
#ifndef QUENDRIX_POSIX_DEADLINE_H
#define QUENDRIX_POSIX_DEADLINE_H

#include <cstdint>

class Deadline {
 public:
  explicit Deadline(int32_t limitMs);

  // Milliseconds left, rounded up so that a wait never ends before the point.
  int RemainingMs() const;
  bool Passed() const { return RemainingMs() == 0; }

  // The earlier of this point and limitMs from now.
  Deadline CappedAt(int32_t limitMs) const;

 private:
  int64_t atNs_;
};

// Waits for events on fd until the deadline; an interrupted wait goes on for
// the time that is left. POLLHUP, POLLERR and POLLNVAL are reported whatever
// the events. Returns the revents, 0 at the deadline, -1 when poll() fails.
int PollUntil(int fd, short events, const Deadline& deadline);

#endif
