// The receive side: bytes are taken from the carrier a buffer at a time and
// handed out one by one.
#include <cerrno>
#include <poll.h>

#include "deadline.h"
#include "serial_port.h"

// Takes what the carrier holds now. A read of 0 is a hang-up: with VMIN 1 an
// idle line reports EAGAIN instead.
SerialPort::Fill SerialPort::FillReceived() {
  for (;;) {
    ssize_t n = link_->Take(received_, sizeof received_);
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
  // The limit counts the far end's silence: the carrier's own time is added.
  const MonotonicTime start = MonotonicClock::now();
  const Duration ownBefore = link_->OwnTime();
  Deadline deadline(limit);
  while (receivedNext_ == receivedEnd_) {
    // A wait that watched the carrier saw nothing come a moment ago.
    if (limit <= Duration::zero() && MonotonicClock::now() - receiveSeenEmptyAt_ < kSeenHolds)
      return SERIAL_TIMEOUT;
    Fill fill = FillReceived();
    if (fill == Fill::kFailed)
      return SERIAL_DEVICE_ERROR;
    if (fill == Fill::kFilled)
      break;
    // A look without a limit has its answer: the read found nothing waiting,
    // and a failed carrier fails the read itself.
    if (limit <= Duration::zero())
      return SERIAL_TIMEOUT;
    int ready = link_->Poll(POLLIN, deadline);
    if (ready == 0) {
      const Deadline later = Deadline::At(start + limit + (link_->OwnTime() - ownBefore));
      if (later.Passed())
        return SERIAL_TIMEOUT;
      deadline = later;
      continue;
    }
    // With POLLIN the next read tells data from a hang-up; without it the
    // carrier failed and waiting again would spin.
    if (ready < 0 || !(ready & POLLIN))
      return SERIAL_DEVICE_ERROR;
  }
  record_.count = 1;
  return received_[receivedNext_++];
}

int16_t SerialPort::ClearReceived() {
  receivedNext_ = receivedEnd_ = 0;
  return link_->DiscardReceived();
}

int16_t ReadCharTimed(PORT* port, int32_t limitMs) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return serial->ReadChar(Milliseconds(limitMs));
}

int64_t PortClockMs(PORT* port) {
  const SerialPort* serial = SerialPort::Of(port);
  const Duration own = serial != nullptr ? serial->OwnTime() : Duration::zero();
  return WholeMs((MonotonicClock::now() - own).time_since_epoch());
}

int16_t ClearRXBuffer(PORT* port) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return serial->ClearReceived();
}
