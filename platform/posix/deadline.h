// A point on the monotonic clock that a wait must not pass, and the poll() wait
// against it that every timed wait of the backend uses.
#ifndef QUENDRIX_POSIX_DEADLINE_H
#define QUENDRIX_POSIX_DEADLINE_H

#include <cstdint>

class Deadline {
 public:
  explicit Deadline(int32_t limitMs);
  static Deadline AtNs(int64_t atNs);

  int64_t RemainingNs() const;
  bool Passed() const { return RemainingNs() == 0; }

  // The earlier of this point and the other.
  Deadline EarlierOf(const Deadline& other) const;
  Deadline CappedAt(int32_t limitMs) const { return EarlierOf(Deadline(limitMs)); }

 private:
  Deadline() = default;
  int64_t atNs_ = 0;
};

// Waits for events on fd (none: only for the time) until the deadline; an
// interrupted wait goes on for the time that is left. POLLHUP, POLLERR and
// POLLNVAL are reported whatever the events. Returns the revents, 0 at the
// deadline, -1 when the wait fails.
int PollUntil(int fd, short events, const Deadline& deadline);

#endif
