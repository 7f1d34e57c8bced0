// Pauses and the clock on CLOCK_MONOTONIC, so a changed wall clock moves no limit.
#include "timing.h"

#include <cerrno>
#include <ctime>

#include "deadline.h"
#include "monotonic.h"

MonotonicTime MonotonicClock::now() noexcept {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return MonotonicTime(std::chrono::seconds(now.tv_sec) + Duration(now.tv_nsec));
}

int64_t ClockMs() {
  return WholeMs(MonotonicClock::now().time_since_epoch());
}

// A wait for nothing but the time, in which text for a held terminal still
// goes out once it takes it.
void Delay(int32_t ms) {
  if (ms <= 0)
    return;
  PollUntil(-1, 0, Deadline(Milliseconds(ms)));
}
