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
  WaitWake none;
  return PollUntil(fd, events, deadline, none);
}

int PollUntil(int fd, short events, const Deadline& deadline, WaitWake& wake) {
  // The screen is whole whenever the program waits.
  ConsoleFlush();
  wake.looked = wake.readable = wake.gone = false;
  // Text that waits for a held terminal goes out once it takes it again; a
  // terminal that says it takes output and then takes none is not watched
  // for the rest of the wait.
  bool watchOutput = true;
  bool outputReady = false;
  for (;;) {
    if (!companion.pump() && outputReady)
      watchOutput = false;
    // poll() passes over an entry without a descriptor.
    struct pollfd entries[3] = {{fd, events, 0},
                                {wake.fd, POLLIN, 0},
                                {watchOutput ? companion.waitingFor() : -1, POLLOUT, 0}};
    // To the nanosecond, so that waits for the line time of a few characters
    // are not rounded to whole milliseconds.
    const Duration left = deadline.Remaining();
    const std::chrono::seconds seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const struct timespec wait = {static_cast<time_t>(seconds.count()),
                                  static_cast<long>((left - seconds).count())};
    const int ready = ppoll(entries, 3, &wait, nullptr);
    wake.looked = wake.fd >= 0 && ready >= 0;
    if (ready > 0) {
      wake.readable = (entries[1].revents & POLLIN) != 0;
      wake.gone = !wake.readable && entries[1].revents != 0;
      if (entries[0].revents != 0 || entries[1].revents != 0)
        return entries[0].revents;
    }
    outputReady = ready > 0;
    if (ready == 0)
      return 0;
    if (ready < 0 && errno != EINTR)
      return -1;
  }
}
