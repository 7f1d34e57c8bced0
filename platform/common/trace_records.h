// The records that the platform writes of what passes through it.
#ifndef QUENDRIX_COMMON_TRACE_RECORDS_H
#define QUENDRIX_COMMON_TRACE_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "trace.h"

// A line as the serial text wrote or read it: ">" or "<", how the operation
// ended when that was not the whole line, and the line in quotes with its
// secret masked. result is the operation's SERIAL_ code.
void TraceLine(int16_t direction, const char* line, size_t length, int16_t result);

// A line written to standard error (its line end left out).
void TraceStandardError(const char* text, size_t length);

#endif
