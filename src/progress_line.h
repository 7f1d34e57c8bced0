// How far the transfer is, told as a line on standard error: for a user who
// watches standard error alone, and for a log, a pipe or a program that
// reads it.
#ifndef QUENDRIX_PROGRESS_LINE_H
#define QUENDRIX_PROGRESS_LINE_H

#include <cstdint>

enum { PROGRESS_LINE_SIZE = 160 };

// The whole seconds the transfer still takes once sent of length bytes are
// in blocks: the characters still to go at the line's rate, the end of the
// batch (EOT and the end block) included. It only falls as sent grows.
int64_t TransferSecondsLeft(int32_t sent, int32_t length);

// For a screen on standard error: "quendrix: sent S of L bytes (P %)", and
// ", R bytes/s, T s left" once a pace of rate bytes a second is known
// (rate > 0), in a module-owned buffer that the next call overwrites.
const char* ProgressLine(int32_t sent, int32_t length, int64_t rate);

// For standard error that is no terminal: "quendrix: P% S of L bytes, R B/s,
// T s left", the pace left out while it is not known; in the same buffer.
const char* ProgressLogLine(int32_t sent, int32_t length, int64_t rate);

// Both are exact for every length a transfer carries.

#endif
