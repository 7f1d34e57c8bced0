/*
 * Formats transfer progress into one static buffer, with pace and time left only for a positive
 * rate.
 */
#include "progress_line.h"

#include <cstdio>

static char Line[PROGRESS_LINE_SIZE];

const char* ProgressLine(int32_t sent, int32_t length, int64_t rate) {
  const int64_t percent = length > 0 ? int64_t{sent} * 100 / length : 100;
  char pace[80] = "";
  // The time left rounds up: 1000 bytes at 300 a second show 4 s.
  if (rate > 0)
    std::snprintf(pace, sizeof pace, ", %lld bytes/s, %lld s left", static_cast<long long>(rate),
                  static_cast<long long>((int64_t{length} - sent + rate - 1) / rate));
  std::snprintf(Line, sizeof Line, "quendrix: sent %ld of %ld bytes (%lld %%)%s",
                static_cast<long>(sent), static_cast<long>(length), static_cast<long long>(percent),
                pace);
  return Line;
}
