// Pauses and the clock on CLOCK_MONOTONIC, so a changed wall clock moves no limit.
#include "timing.h"

#include <cerrno>
#include <ctime>

#include "console.h"
#include "monotonic.h"

MonotonicTime MonotonicClock::now() noexcept {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return MonotonicTime(std::chrono::seconds(now.tv_sec) + Duration(now.tv_nsec));
}

int64_t ClockMs() {
  return WholeMs(MonotonicClock::now().time_since_epoch());
}

void Delay(int32_t ms) {
  if (ms <= 0)
    return;
  // The screen is whole whenever the program waits.
  ConsoleFlush();
  const Duration until = (MonotonicClock::now() + Milliseconds(ms)).time_since_epoch();
  const std::chrono::seconds seconds = std::chrono::duration_cast<std::chrono::seconds>(until);
  const struct timespec deadline = {static_cast<time_t>(seconds.count()),
                                    static_cast<long>((until - seconds).count())};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}
