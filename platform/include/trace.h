// The session's trace for support (the setting QUENDRIX_TRACE): one record a
// line, each beginning with the seconds since the trace was opened
// ("  12.345 "), written whole with one write as it happens. Nothing waits in
// a buffer, so a crash or a signal leaves every record up to it, and a trace
// that can no longer be written never stops the update. Every record is
// inert: outside text cannot put a control character into the file. While no
// trace is open every operation does nothing.
#ifndef QUENDRIX_PLATFORM_TRACE_H
#define QUENDRIX_PLATFORM_TRACE_H

#include <cstddef>
#include <cstdint>

// What stands for a secret, whatever its length.
constexpr char TRACE_MASK[] = "********";

// The direction of a line of the command channel.
enum { TRACE_SENT = 0, TRACE_RECEIVED = 1 };

// Creates the file or empties it, and starts the trace's clock. The file that
// keep names (may be null) is never emptied for it. 0, or -1 with the reason
// in cause (size bytes).
int16_t TraceOpen(const char* path, const char* keep, char* cause, size_t size);
void TraceClose();

// One record from a format; the whole text is made inert.
void TraceRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One record of characters from or for the line: label, a blank, the count
// characters in double quotes (CR, LF, backslash and the quote written as
// \r \n \\ \", other controls inert), then note as it is.
void TraceCharacters(const char* label, const char* characters, size_t count, const char* note);

// Where a secret begins in a line of the command channel, or -1 when the line
// holds none; the trace shows TRACE_MASK from there up to the next CR or LF.
using TraceSecretFinder = int32_t (*)(const char* line, int16_t direction);
// The finder every line of the command channel goes through; null for none.
void TraceConceal(TraceSecretFinder finder);

#endif
