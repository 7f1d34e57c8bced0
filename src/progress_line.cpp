#include "progress_line.h"

#include <cstdio>

#include "modem.h"
#include "ymodem.h"
#include "ymodem_bytes.h"

static char Line[PROGRESS_LINE_SIZE];

int64_t TransferSecondsLeft(int32_t sent, int32_t length) {
  // Block 0 has gone before the first byte of the file.
  const int64_t blockZero = YMODEM_BLOCK_HEAD + YMODEM_SMALL_BLOCK + YMODEM_CRC_SIZE;
  const int64_t left = length > sent ? int64_t{length} - sent : 0;
  const int64_t bits = (YmodemBatchLineBytes(left) - blockZero) * MODEM_CHARACTER_BITS;
  return (bits + MODEM_BAUD - 1) / MODEM_BAUD;
}

static int64_t Percent(int32_t sent, int32_t length) {
  return length > 0 ? int64_t{sent} * 100 / length : 100;
}

const char* ProgressLine(int32_t sent, int32_t length, int64_t rate) {
  char pace[80] = "";
  if (rate > 0)
    std::snprintf(pace, sizeof pace, ", %lld bytes/s, %lld s left", static_cast<long long>(rate),
                  static_cast<long long>(TransferSecondsLeft(sent, length)));
  std::snprintf(Line, sizeof Line, "quendrix: sent %ld of %ld bytes (%lld %%)%s",
                static_cast<long>(sent), static_cast<long>(length),
                static_cast<long long>(Percent(sent, length)), pace);
  return Line;
}

const char* ProgressLogLine(int32_t sent, int32_t length, int64_t rate) {
  char pace[40] = "";
  if (rate > 0)
    std::snprintf(pace, sizeof pace, ", %lld B/s", static_cast<long long>(rate));
  std::snprintf(Line, sizeof Line, "quendrix: %lld%% %ld of %ld bytes%s, %lld s left",
                static_cast<long long>(Percent(sent, length)), static_cast<long>(sent),
                static_cast<long>(length), pace,
                static_cast<long long>(TransferSecondsLeft(sent, length)));
  return Line;
}
