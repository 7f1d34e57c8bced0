// The one clock of the posix backend: CLOCK_MONOTONIC, so a changed wall clock
// moves no limit. Safe inside signal handlers.
#ifndef QUENDRIX_POSIX_MONOTONIC_H
#define QUENDRIX_POSIX_MONOTONIC_H

#include <chrono>

#include "duration.h"

struct MonotonicClock {
  using duration = Duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

using MonotonicTime = MonotonicClock::time_point;

#endif
