/*
 * Finds the line that shares a port record's index, puts a device back on closing and switches its
 * modem lines.
 */
#include "serial_line.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

SerialLine serialLines[kPortCount];

SerialLine* LineOf(PORT* port) {
  for (int i = 0; i < kPortCount; ++i) {
    if (port == &serialRecords[i])
      return serialLines[i].fd >= 0 ? &serialLines[i] : nullptr;
  }
  return nullptr;
}

void RestoreLine(SerialLine& line) {
  const int fd = line.fd;
  if (fd < 0)
    return;
  tcflush(fd, TCOFLUSH);
  tcsetattr(fd, TCSANOW, &line.saved);
  if (line.linesSaved)
    ioctl(fd, TIOCMSET, &line.savedLines);
  // Marked closed before the descriptor is released, so a signal from here on cannot act on a
  // number that may be in use again.
  line.fd = -1;
  flock(fd, LOCK_UN);
  close(fd);
}

int16_t ChangeModemLines(int fd, int bits, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 || errno == ENOTTY || errno == EINVAL)
    return SERIAL_OK;
  return SERIAL_DEVICE_ERROR;
}
