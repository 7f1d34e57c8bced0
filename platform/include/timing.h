// Pauses and the monotonic clock.
#ifndef QUENDRIX_PLATFORM_TIMING_H
#define QUENDRIX_PLATFORM_TIMING_H

#include <cstdint>

void Delay(int32_t ms);

// Milliseconds on a monotonic clock.
int64_t ClockMs();

#endif
