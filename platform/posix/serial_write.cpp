// The transmit side. The device's own queue is kept to about one YMODEM block
// with its header, like the original library's 1050-character buffer, so that
// what counts as sent follows the line and a cancel goes out at once.
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "deadline.h"
#include "serial_line.h"

namespace {

constexpr int kTransmitQueue = 1050;
// While the queue is over its size, wake when this much more has left, not
// for every character.
constexpr int kDrainStep = 64;

// Room left in the queue; devices that do not report their queue (a
// pseudo-terminal) are bounded by their own buffer instead.
int TransmitRoom(int fd) {
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0)
    queued = 0;
  return kTransmitQueue - queued;
}

}  // namespace

int32_t PortWrite(PORT* port, const uint8_t* data, int32_t length, int32_t limitMs) {
  SerialLine* line = LineOf(port);
  if (line == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  port->count = 0;
  const Deadline deadline(limitMs);
  int32_t accepted = 0;
  while (accepted < length) {
    const int room = TransmitRoom(line->fd);
    if (room > 0) {
      ssize_t n = write(line->fd, data + accepted, std::min(room, length - accepted));
      if (n > 0) {
        accepted += static_cast<int32_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR)
        continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
        return SERIAL_DEVICE_ERROR;
    }
    if (deadline.Passed())
      break;
    // A full driver buffer is waited for with POLLOUT. A queue over its size
    // while the driver has room has no event of its own: wait the line time
    // of the excess, which still wakes at once on a hang-up.
    int ready;
    if (room > 0) {
      ready = PollUntil(line->fd, POLLOUT, deadline);
    } else {
      const int32_t drainMs = ((kDrainStep - room) * line->microsPerChar + 999) / 1000;
      ready = PollUntil(line->fd, 0, deadline.CappedAt(drainMs));
    }
    if (ready < 0 || (ready & (POLLHUP | POLLERR | POLLNVAL)))
      return SERIAL_DEVICE_ERROR;
  }
  port->count = static_cast<int16_t>(std::min<int32_t>(accepted, INT16_MAX));
  return accepted;
}

void PortDiscardOutput(PORT* port) {
  SerialLine* line = LineOf(port);
  if (line != nullptr)
    tcflush(line->fd, TCOFLUSH);
}
