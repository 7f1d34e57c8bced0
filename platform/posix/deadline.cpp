#include "deadline.h"

#include <cerrno>
#include <ctime>
#include <poll.h>

namespace {

int64_t NowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Deadline::Deadline(int32_t limitMs)
    : atNs_(NowNs() + static_cast<int64_t>(limitMs > 0 ? limitMs : 0) * 1000000) {}

int Deadline::RemainingMs() const {
  int64_t left = atNs_ - NowNs();
  if (left <= 0)
    return 0;
  return static_cast<int>((left + 999999) / 1000000);
}

Deadline Deadline::CappedAt(int32_t limitMs) const {
  Deadline cap(limitMs);
  return cap.atNs_ < atNs_ ? cap : *this;
}

int PollUntil(int fd, short events, const Deadline& deadline) {
  for (;;) {
    struct pollfd entry {};
    entry.fd = fd;
    entry.events = events;
    int ready = poll(&entry, 1, deadline.RemainingMs());
    if (ready > 0)
      return entry.revents;
    if (ready == 0)
      return 0;
    if (errno != EINTR)
      return -1;
  }
}
