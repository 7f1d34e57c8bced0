// What carries a port's bytes: its device, or a network link to a terminal
// server, behind the same three operations.
#include <cerrno>
#include <unistd.h>

#include "deadline.h"
#include "serial_port.h"

int SerialPort::Poll(short events, const Deadline& deadline) {
  if (net_ == nullptr)
    return PollUntil(fd_, events, deadline);
  return net_->Poll(events, deadline);
}

ssize_t SerialPort::Take(uint8_t* buffer, size_t size) {
  if (net_ == nullptr)
    return read(fd_, buffer, size);
  const int taken = net_->Receive(buffer, size);
  if (taken > 0)
    return taken;
  errno = taken == 0 ? EAGAIN : EIO;
  return -1;
}

ssize_t SerialPort::Put(const uint8_t* data, size_t size) {
  if (net_ == nullptr)
    return write(fd_, data, size);
  const int sent = net_->Send(data, size);
  if (sent > 0)
    return sent;
  errno = sent == 0 ? EAGAIN : EPIPE;
  return -1;
}
