// Pauses and the clock on CLOCK_MONOTONIC, so a changed wall clock moves no limit.
#include "timing.h"

#include <cerrno>
#include <ctime>

#include "console.h"
#include "monotonic.h"

int64_t MonotonicNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t ClockMs() {
  return MonotonicNs() / kNsPerMs;
}

void Delay(int32_t ms) {
  if (ms <= 0)
    return;
  // The screen is whole whenever the program waits.
  ConsoleFlush();
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}
