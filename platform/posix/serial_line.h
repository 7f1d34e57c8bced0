// The backend's state of the four COM ports, shared by the open, control, read
// and write operations.
#ifndef QUENDRIX_POSIX_SERIAL_LINE_H
#define QUENDRIX_POSIX_SERIAL_LINE_H

#include <climits>
#include <csignal>
#include <cstdint>
#include <termios.h>

#include "serial.h"

constexpr int kPortCount = 4;

struct SerialLine {
  volatile sig_atomic_t fd = -1;  // -1 while closed; read by the exit restorer
  struct termios saved {};
  int savedLines = 0;
  bool linesSaved = false;
  int guardSlot = -1;
  int32_t microsPerChar = 0;
  // Received bytes not yet handed out, so a line is not a read() per character.
  uint8_t received[256] = {};
  int receivedNext = 0;
  int receivedEnd = 0;
  char device[PATH_MAX] = {};
};

extern PORT serialRecords[kPortCount];
extern SerialLine serialLines[kPortCount];
// Handed out when no record of a port can be used; its operations all refuse.
extern PORT serialRefused;

// The line of an open record, nullptr for a closed or refused one.
SerialLine* LineOf(PORT* port);

// Puts the device back as it was found and releases it: discards unsent output
// first so that nothing waits for CTS. Async-signal-safe; a second call does
// nothing.
void RestoreLine(SerialLine& line);

// Raises (on) or lowers the modem-control bits; a device without modem lines,
// such as a pseudo-terminal, counts as success.
int16_t ChangeModemLines(int fd, int bits, bool on);

#endif
