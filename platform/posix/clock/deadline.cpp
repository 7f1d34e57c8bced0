#include "deadline.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>

#include "console.h"
#include "monotonic.h"

Deadline::Deadline(Duration limit)
    : at_(MonotonicClock::now() + std::max(limit, Duration::zero())) {}

Deadline Deadline::At(MonotonicTime at) {
  Deadline deadline;
  deadline.at_ = at;
  return deadline;
}

Duration Deadline::Remaining() const {
  return std::max(at_ - MonotonicClock::now(), Duration::zero());
}

Deadline Deadline::EarlierOf(const Deadline& other) const {
  return other.at_ < at_ ? other : *this;
}

namespace {

bool NothingToPump() {
  return false;
}

int NothingWaiting() {
  return -1;
}

WaitCompanion companion = {NothingToPump, NothingWaiting};

}  // namespace

void SetWaitCompanion(WaitCompanion given) {
  companion = given;
}

int PollUntil(int fd, short events, const Deadline& deadline) {
  // The screen is whole whenever the program waits.
  ConsoleFlush();
  // Text that waits for a held terminal goes out once it takes it again; a
  // terminal that says it takes output and then takes none is not watched
  // for the rest of the wait.
  bool watchOutput = true;
  bool outputReady = false;
  for (;;) {
    if (!companion.pump() && outputReady)
      watchOutput = false;
    struct pollfd entries[2] = {{fd, events, 0}, {companion.waitingFor(), POLLOUT, 0}};
    const nfds_t count = watchOutput && entries[1].fd >= 0 ? 2 : 1;
    struct pollfd& entry = entries[0];
    // To the nanosecond, so that waits for the line time of a few characters
    // are not rounded to whole milliseconds.
    const Duration left = deadline.Remaining();
    const std::chrono::seconds seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const struct timespec wait = {static_cast<time_t>(seconds.count()),
                                  static_cast<long>((left - seconds).count())};
    const int ready = ppoll(entries, count, &wait, nullptr);
    if (ready > 0 && entry.revents != 0)
      return entry.revents;
    outputReady = ready > 0;
    if (ready == 0)
      return 0;
    if (ready < 0 && errno != EINTR)
      return -1;
  }
}
