#include "deadline.h"

#include <cerrno>
#include <ctime>
#include <poll.h>

#include "console.h"
#include "monotonic.h"

Deadline::Deadline(int32_t limitMs)
    : atNs_(MonotonicNs() + static_cast<int64_t>(limitMs > 0 ? limitMs : 0) * kNsPerMs) {}

Deadline Deadline::AtNs(int64_t atNs) {
  Deadline deadline;
  deadline.atNs_ = atNs;
  return deadline;
}

int64_t Deadline::RemainingNs() const {
  int64_t left = atNs_ - MonotonicNs();
  return left > 0 ? left : 0;
}

Deadline Deadline::EarlierOf(const Deadline& other) const {
  return other.atNs_ < atNs_ ? other : *this;
}

int PollUntil(int fd, short events, const Deadline& deadline) {
  // The screen is whole whenever the program waits.
  ConsoleFlush();
  for (;;) {
    struct pollfd entry {};
    entry.fd = fd;
    entry.events = events;
    // Nanoseconds, so that waits for the line time of a few characters are
    // not rounded to whole milliseconds.
    const int64_t left = deadline.RemainingNs();
    const struct timespec wait = {static_cast<time_t>(left / 1000000000),
                                  static_cast<long>(left % 1000000000)};
    int ready = ppoll(&entry, 1, &wait, nullptr);
    if (ready > 0)
      return entry.revents;
    if (ready == 0)
      return 0;
    if (errno != EINTR)
      return -1;
  }
}
