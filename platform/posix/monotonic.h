// The one clock of the posix backend: CLOCK_MONOTONIC, so a changed wall clock
// moves no limit. Safe inside signal handlers.
#ifndef QUENDRIX_POSIX_MONOTONIC_H
#define QUENDRIX_POSIX_MONOTONIC_H

#include <cstdint>

int64_t MonotonicNs();

constexpr int64_t kNsPerMs = 1000000;

#endif
