// The receive side: bytes are taken from the device a buffer at a time and
// handed out one by one.
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "deadline.h"
#include "serial_line.h"

namespace {

enum Fill { kFilled, kEmpty, kFailed };

// Takes what the device holds now. A read of 0 is a hang-up: with VMIN 1 an
// idle line reports EAGAIN instead.
Fill FillReceived(SerialLine& line) {
  for (;;) {
    ssize_t n = read(line.fd, line.received, sizeof line.received);
    if (n > 0) {
      line.receivedNext = 0;
      line.receivedEnd = static_cast<int>(n);
      return kFilled;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kEmpty : kFailed;
  }
}

}  // namespace

int16_t ReadCharTimed(PORT* port, int32_t limitMs) {
  SerialLine* line = LineOf(port);
  if (line == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  port->count = 0;
  const Deadline deadline(limitMs);
  while (line->receivedNext == line->receivedEnd) {
    Fill fill = FillReceived(*line);
    if (fill == kFailed)
      return SERIAL_DEVICE_ERROR;
    if (fill == kFilled)
      break;
    int ready = PollUntil(line->fd, POLLIN, deadline);
    if (ready == 0)
      return SERIAL_TIMEOUT;
    // With POLLIN the next read tells data from a hang-up; without it the
    // device failed and waiting again would spin.
    if (ready < 0 || !(ready & POLLIN))
      return SERIAL_DEVICE_ERROR;
  }
  port->count = 1;
  return line->received[line->receivedNext++];
}

int16_t ClearRXBuffer(PORT* port) {
  SerialLine* line = LineOf(port);
  if (line == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  tcflush(line->fd, TCIFLUSH);
  // Bytes the driver had not yet passed to the queue that was flushed.
  int pending = 0;
  if (ioctl(line->fd, FIONREAD, &pending) != 0)
    pending = 0;
  Fill fill = kFilled;
  while (pending > 0 && fill == kFilled) {
    fill = FillReceived(*line);
    pending -= line->receivedEnd;
  }
  line->receivedNext = line->receivedEnd = 0;
  return fill == kFailed ? SERIAL_DEVICE_ERROR : SERIAL_OK;
}
