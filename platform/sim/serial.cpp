// The serial port on the simulated line.
#include "serial.h"

#include <algorithm>

#include "world.h"

namespace {

PORT records[5];  // COM1..COM4, and one for refused port numbers

bool IsOpenRecord(const PORT* port) {
  return port != nullptr && port->status >= 0 && port != &records[4] && sim::TheWorld().port.open;
}

int16_t UseRtsCts(PORT*, int16_t on) {
  sim::TheWorld().port.rtsCts = on != 0;
  return 0;
}

int16_t SetRts(PORT*, int16_t on) {
  sim::TheWorld().port.rts = on != 0;
  return 0;
}

int16_t SetDtr(PORT*, int16_t on) {
  sim::TheWorld().port.dtr = on != 0;
  return 0;
}

int16_t Close(PORT* port) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  sim::AdvanceTo(w.nowNs);
  w.port.open = false;
  ++w.port.closes;
  // The lines stay as the program left them, so tests can see what it set.
  w.tx.clear();
  w.rx.clear();
  port->status = SERIAL_PORT_NOT_OPEN;
  return 0;
}

}  // namespace

PORT* PortOpenGreenleaf(int16_t number, int32_t baud, char parity, int16_t dataBits,
                        int16_t stopBits) {
  sim::World& w = sim::TheWorld();
  bool settings = baud == 19200 && parity == 'N' && dataBits == 8 && stopBits == 1;
  bool usable = number >= 0 && number < 4 && settings && w.present[number] && !w.port.open;
  // A refused open must not touch the record of a port that is open.
  PORT* port = &records[usable ? number : 4];
  *port = PORT{SERIAL_OPEN_FAILED, 0, UseRtsCts, SetRts, SetDtr, Close, nullptr};
  if (!usable)
    return port;
  w.port.open = true;
  ++w.port.opens;
  w.port.rts = true;
  w.port.dtr = true;
  w.rx.clear();
  port->status = 0;
  return port;
}

int16_t ReadCharTimed(PORT* port, int32_t limitMs) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  const int64_t deadline = w.nowNs + static_cast<int64_t>(std::max(limitMs, 0)) * 1000000;
  sim::AdvanceTo(w.nowNs);
  while (w.rx.empty() && w.nowNs < deadline)
    sim::AdvanceTo(std::min(sim::NextEventNs(), deadline));
  if (w.rx.empty())
    return SERIAL_TIMEOUT;
  uint8_t byte = w.rx.front();
  w.rx.pop_front();
  return byte;
}

int16_t ClearRXBuffer(PORT* port) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::AdvanceTo(sim::TheWorld().nowNs);
  sim::TheWorld().rx.clear();
  return 0;
}

int32_t PortWrite(PORT* port, const uint8_t* data, int32_t length, int32_t limitMs) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  const int64_t deadline = w.nowNs + static_cast<int64_t>(std::max(limitMs, 0)) * 1000000;
  int32_t accepted = 0;
  for (;;) {
    sim::AdvanceTo(w.nowNs);
    while (accepted < length && static_cast<int>(w.tx.size()) < sim::kBufferSize) {
      w.tx.push_back({w.nowNs, data[accepted++]});
    }
    if (accepted == length || w.nowNs >= deadline)
      break;
    sim::AdvanceTo(std::min(sim::NextEventNs(), deadline));
  }
  sim::AdvanceTo(w.nowNs);
  port->count = static_cast<int16_t>(std::min<int32_t>(accepted, INT16_MAX));
  return accepted;
}

void PortDiscardOutput(PORT* port) {
  if (IsOpenRecord(port))
    sim::TheWorld().tx.clear();
}
