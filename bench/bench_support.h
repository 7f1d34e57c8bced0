// What the bench tools share: a scratch directory from the test kit, and what
// the system counts of a process they watch.
#ifndef QUENDRIX_BENCH_BENCH_SUPPORT_H
#define QUENDRIX_BENCH_BENCH_SUPPORT_H

#include <sys/time.h>
#include <sys/types.h>

#include "temp_path.h"

// The peak resident size of a live process's own image in KiB (VmHWM), which
// a fork's count (ru_maxrss) would lift to the forking parent's; 0 once the
// process is gone.
long PeakKib(pid_t pid);

double Seconds(const timeval& t);

#endif
