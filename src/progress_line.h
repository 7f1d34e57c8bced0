// The line on standard error that tells how far the transfer is, for a user
// who watches standard error alone.
#ifndef QUENDRIX_PROGRESS_LINE_H
#define QUENDRIX_PROGRESS_LINE_H

#include <cstdint>

enum { PROGRESS_LINE_SIZE = 160 };

// "quendrix: sent S of L bytes (P %)", and ", R bytes/s, T s left" once a
// pace of rate bytes a second is known (rate > 0), in a module-owned buffer
// that the next call overwrites. Exact for every length a transfer carries.
const char* ProgressLine(int32_t sent, int32_t length, int64_t rate);

#endif
