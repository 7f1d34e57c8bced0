// Opening and closing a COM port: its carrier made, the account started, and
// what is still on its way let go at the close.
#include "serial_port.h"

#include <sys/ioctl.h>

namespace {

constexpr int kPortCount = 4;
// Closing waits for what is still on its way for its line time and this much more.
constexpr Duration kCloseSlack = std::chrono::milliseconds(50);

SerialPort ports[kPortCount];

int16_t RecordUseRtsCts(PORT* record, int16_t on) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->UseRtsCts(on != 0);
}

int16_t RecordSetRts(PORT* record, int16_t on) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->SetModemLines(TIOCM_RTS, on != 0);
}

int16_t RecordSetDtr(PORT* record, int16_t on) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->SetModemLines(TIOCM_DTR, on != 0);
}

int16_t RecordClose(PORT* record) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->Close();
}

PORT refused = {SERIAL_OPEN_FAILED, 0,           RecordUseRtsCts, RecordSetRts,
                RecordSetDtr,       RecordClose, nullptr};

}  // namespace

SerialPort* SerialPort::ForNumber(int number) {
  return number >= 0 && number < kPortCount ? &ports[number] : nullptr;
}

SerialPort* SerialPort::Of(PORT* record) {
  if (record == nullptr || record->backend == nullptr)
    return nullptr;
  SerialPort* port = static_cast<SerialPort*>(record->backend);
  return port->IsOpen() ? port : nullptr;
}

PORT* SerialPort::Refused() {
  return &refused;
}

void SerialPort::TransferRunning(bool running) {
  for (SerialPort& port : ports) {
    if (port.link_ != nullptr)
      port.link_->TransferRunning(running);
  }
}

PORT* SerialPort::Open(const LineSettings& settings, const LinkOpener& open) {
  record_ =
      PORT{SERIAL_OPEN_FAILED, 0, RecordUseRtsCts, RecordSetRts, RecordSetDtr, RecordClose, this};
  charTime_ = settings.charTime;
  account_.Start(charTime_);
  receivedNext_ = receivedEnd_ = 0;
  link_ = open(&account_);
  if (link_ != nullptr)
    record_.status = SERIAL_OK;
  return &record_;
}

int16_t SerialPort::Close() {
  // What is still on its way is let go, for as long as the line needs for it.
  Drain(QueuedTime() + kCloseSlack);
  record_.count = 0;
  link_.reset();
  record_.status = SERIAL_PORT_NOT_OPEN;
  return SERIAL_OK;
}

int16_t SerialPort::UseRtsCts(bool on) {
  return link_->UseRtsCts(on);
}

int16_t SerialPort::SetModemLines(int bits, bool on) {
  return link_->SetModemLines(bits, on);
}
