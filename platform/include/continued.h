// A program stopped from outside (SIGSTOP, Ctrl-Z) and continued later: the
// line went on while it stood still, so a wait that counts its own time counts
// again from the continuation.
#ifndef QUENDRIX_PLATFORM_CONTINUED_H
#define QUENDRIX_PLATFORM_CONTINUED_H

#include <cstdint>

// How many times the program has been continued after a stop.
int32_t ProgramContinuations();

#endif
