// The receive side: bytes are taken from the device a buffer at a time and
// handed out one by one.
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "deadline.h"
#include "serial_port.h"

// Takes what the device holds now. A read of 0 is a hang-up: with VMIN 1 an
// idle line reports EAGAIN instead.
SerialPort::Fill SerialPort::FillReceived() {
  for (;;) {
    ssize_t n = Take(received_, sizeof received_);
    if (n > 0) {
      receivedNext_ = 0;
      receivedEnd_ = static_cast<int>(n);
      return Fill::kFilled;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Fill::kEmpty : Fill::kFailed;
  }
}

int16_t SerialPort::ReadChar(Duration limit) {
  record_.count = 0;
  const Deadline deadline(limit);
  while (receivedNext_ == receivedEnd_) {
    Fill fill = FillReceived();
    if (fill == Fill::kFailed)
      return SERIAL_DEVICE_ERROR;
    if (fill == Fill::kFilled)
      break;
    // A look without a limit has its answer: the read found nothing waiting,
    // and a failed device fails the read itself.
    if (limit <= Duration::zero())
      return SERIAL_TIMEOUT;
    int ready = Poll(POLLIN, deadline);
    if (ready == 0)
      return SERIAL_TIMEOUT;
    // With POLLIN the next read tells data from a hang-up; without it the
    // device failed and waiting again would spin.
    if (ready < 0 || !(ready & POLLIN))
      return SERIAL_DEVICE_ERROR;
  }
  record_.count = 1;
  return received_[receivedNext_++];
}

int16_t SerialPort::ClearReceived() {
  if (net_ != nullptr) {
    net_->DiscardReceived();
    receivedNext_ = receivedEnd_ = 0;
    return SERIAL_OK;
  }
  tcflush(fd_, TCIFLUSH);
  // Bytes the driver had not yet passed to the queue that was flushed.
  int pending = 0;
  if (ioctl(fd_, FIONREAD, &pending) != 0)
    pending = 0;
  Fill fill = Fill::kFilled;
  while (pending > 0 && fill == Fill::kFilled) {
    fill = FillReceived();
    pending -= receivedEnd_;
  }
  receivedNext_ = receivedEnd_ = 0;
  return fill == Fill::kFailed ? SERIAL_DEVICE_ERROR : SERIAL_OK;
}

int16_t ReadCharTimed(PORT* port, int32_t limitMs) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return serial->ReadChar(Milliseconds(limitMs));
}

int16_t ClearRXBuffer(PORT* port) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return serial->ClearReceived();
}
