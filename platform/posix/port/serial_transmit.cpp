// The transmit side. What has been written is held to about one YMODEM block
// ahead of the line, counted by the line-time account or by the carrier's own
// queue where that is later, so that what counts as sent follows the line on
// every carrier and a cancel or a pause after a write starts when the line
// has carried it.
#include <algorithm>
#include <cerrno>
#include <poll.h>

#include "deadline.h"
#include "monotonic.h"
#include "serial_port.h"

namespace {

// A writer that waits for room wakes when this much has left, not for every
// character.
constexpr int32_t kDrainStep = 64;
// The shortest wait for the line, so that a carrier whose queue alone holds
// the characters is not polled in a busy loop.
constexpr Duration kShortestWait = std::chrono::microseconds(100);

bool Failed(int ready) {
  return ready < 0 || (ready & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

int32_t SerialPort::Queued(MonotonicTime now, int32_t decided) const {
  const int32_t ahead = account_.Ahead(now);
  if (ahead > decided)
    return ahead;
  // The carrier's count only falls until the next write, so one taken a
  // moment ago stands for now, high by two characters at most.
  if (!carrierCounted_ || now - carrierCountedAt_ >= kSeenHolds) {
    carrierCount_ = link_->Queued();
    carrierCountedAt_ = now;
    carrierCounted_ = true;
  }
  return std::max(ahead, carrierCount_);
}

Duration SerialPort::QueuedTime() const {
  return std::chrono::ceil<std::chrono::milliseconds>(Queued(MonotonicClock::now()) * charTime_);
}

Duration SerialPort::LineTime(int32_t chars) const {
  return std::max(chars * charTime_, kShortestWait);
}

// Waits the line time given, or for the events, within the deadline; a
// hang-up ends the wait at once.
int16_t SerialPort::WaitFor(Duration wait, short events, const Deadline& deadline) {
  const Deadline wake = Deadline::At(MonotonicClock::now() + wait).EarlierOf(deadline);
  return Failed(link_->Poll(events, wake)) ? SERIAL_DEVICE_ERROR : SERIAL_OK;
}

// The receiver's bytes are watched as well while none wait in the port: they
// are taken in as they come, and a wait that saw none spares the next look.
int16_t SerialPort::WaitFor(Duration wait, const Deadline& deadline, WaitWake& wake) {
  const Deadline wakeAt = Deadline::At(MonotonicClock::now() + wait).EarlierOf(deadline);
  const bool watch = receivedNext_ == receivedEnd_;
  const int ready = link_->Poll(watch ? POLLIN : 0, wakeAt, wake);
  if (Failed(ready))
    return SERIAL_DEVICE_ERROR;
  if (watch && (ready & POLLIN))
    return FillReceived() == Fill::kFailed ? SERIAL_DEVICE_ERROR : SERIAL_OK;
  if (watch)
    receiveSeenEmptyAt_ = MonotonicClock::now();
  return SERIAL_OK;
}

int32_t SerialPort::Write(const uint8_t* data, int32_t length, Duration limit) {
  record_.count = 0;
  const Deadline deadline(limit);
  int32_t accepted = 0;
  while (accepted < length) {
    // Without room the count only sets how long to wait before looking again.
    const int32_t room = kTransmitQueue - Queued(MonotonicClock::now(), kTransmitQueue - 1);
    if (room > 0) {
      ssize_t n =
          link_->Put(data + accepted, static_cast<size_t>(std::min(room, length - accepted)));
      if (n > 0) {
        carrierCounted_ = false;
        account_.Wrote(MonotonicClock::now(), static_cast<int32_t>(n));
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
    // A full driver buffer is waited for with POLLOUT; a queue over its size
    // has no event of its own: the line time of the excess is waited.
    const int32_t wanted = std::min(length - accepted, kDrainStep);
    const int16_t waited = room > 0 ? WaitFor(Duration::max() / 2, POLLOUT, deadline)
                                    : WaitFor(LineTime(wanted - room), 0, deadline);
    if (waited != SERIAL_OK)
      return waited;
  }
  record_.count = static_cast<int16_t>(std::min<int32_t>(accepted, INT16_MAX));
  return accepted;
}

int32_t SerialPort::WaitRoom(int32_t count, Duration limit, WaitWake& wake) {
  const Deadline deadline(limit);
  count = std::min(count, kTransmitQueue);
  for (;;) {
    // The carrier can only hold more than the account: while the account alone
    // leaves too little room, the carrier is not asked. A stalled line shows
    // as room that stops growing once the account has let the count go.
    const int32_t room = kTransmitQueue - Queued(MonotonicClock::now(), kTransmitQueue - count);
    if (room >= count || deadline.Passed() || wake.readable || wake.gone)
      return std::max(room, 0);
    if (int16_t waited = WaitFor(LineTime(count - room), deadline, wake))
      return waited;
  }
}

int16_t SerialPort::Drain(Duration limit) {
  const Deadline deadline(limit);
  for (;;) {
    const int32_t queued = Queued(MonotonicClock::now(), 0);
    if (queued == 0)
      return SERIAL_OK;
    if (deadline.Passed())
      return SERIAL_TIMEOUT;
    if (int16_t waited = WaitFor(LineTime(queued), 0, deadline))
      return waited;
  }
}

void SerialPort::DiscardOutput() {
  link_->DiscardUnsent();
  account_.Forget();
}

int32_t PortWrite(PORT* port, const uint8_t* data, int32_t length, int32_t limitMs) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return serial->Write(data, length, Milliseconds(limitMs));
}

void PortDiscardOutput(PORT* port) {
  if (SerialPort* serial = SerialPort::Of(port))
    serial->DiscardOutput();
}

int16_t PortDrain(PORT* port, int32_t limitMs) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return serial->Drain(Milliseconds(limitMs));
}
