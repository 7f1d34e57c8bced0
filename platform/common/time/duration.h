// The one type for a length of time inside the platform. The operations the
// program calls take and give whole milliseconds, as it calls them; each
// converts where it begins, and code in here converts where it calls one.
#ifndef QUENDRIX_COMMON_DURATION_H
#define QUENDRIX_COMMON_DURATION_H

#include <chrono>
#include <cstdint>

#include "timing.h"

using Duration = std::chrono::nanoseconds;

constexpr Duration Milliseconds(int64_t ms) {
  return std::chrono::milliseconds(ms);
}

// The whole milliseconds of a duration, the rest cut off.
constexpr int64_t WholeMs(Duration duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The backend's clock, as the time since its start.
inline Duration ClockTime() {
  return Milliseconds(ClockMs());
}

#endif
