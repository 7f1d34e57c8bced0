// The serial port on the simulated line. The line's own time is the world's:
// with line timing on, a byte leaves the transmit buffer only when the line
// has carried it.
#include "serial.h"

#include <algorithm>

#include "timing.h"
#include "world.h"

namespace {

struct SimPort {
  PORT record;
};

SimPort ports[4];  // COM1..COM4
SimPort refused;   // handed out for numbers and settings that cannot be opened

bool IsOpenRecord(const PORT* port) {
  return port != nullptr && port->status >= 0 && port->backend != nullptr &&
         sim::TheWorld().port.open;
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

int64_t Deadline(int32_t limitMs) {
  return sim::TheWorld().nowNs + static_cast<int64_t>(std::max(limitMs, 0)) * 1000000;
}

// Runs the world until the condition holds or the deadline passes.
template <typename Condition>
bool AdvanceUntil(int64_t deadlineNs, Condition holds) {
  sim::World& w = sim::TheWorld();
  sim::AdvanceTo(w.nowNs);
  while (!holds() && w.nowNs < deadlineNs)
    sim::AdvanceTo(std::min(sim::NextEventNs(), deadlineNs));
  return holds();
}

int16_t Close(PORT* port) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  // What is still on its way goes, for as long as the line needs for it.
  const int64_t lineNs = static_cast<int64_t>(w.tx.size()) * (w.lineTiming ? kLineByteNs : 0);
  AdvanceUntil(w.nowNs + lineNs, [&w] { return w.tx.empty(); });
  w.port.open = false;
  ++w.port.closes;
  // The lines stay as the program left them, so tests can see what it set.
  w.tx.clear();
  w.rx.clear();
  port->status = SERIAL_PORT_NOT_OPEN;
  return 0;
}

PORT Record(SimPort* owner) {
  return PORT{SERIAL_OPEN_FAILED, 0, UseRtsCts, SetRts, SetDtr, Close, owner};
}

}  // namespace

namespace sim {

PORT* OpenPort() {
  for (SimPort& port : ports) {
    if (IsOpenRecord(&port.record))
      return &port.record;
  }
  return nullptr;
}

}  // namespace sim

// The simulated world has devices only.
int16_t PortOnTerminalServer(int16_t) {
  return 0;
}

PORT* PortOpenGreenleaf(int16_t number, int32_t baud, char parity, int16_t dataBits,
                        int16_t stopBits) {
  sim::World& w = sim::TheWorld();
  bool settings = baud == 19200 && parity == 'N' && dataBits == 8 && stopBits == 1;
  bool usable = number >= 0 && number < 4 && settings && w.present[number] && !w.port.open;
  // A refused open must not touch the record of a port that is open.
  if (!usable) {
    refused.record = Record(nullptr);
    return &refused.record;
  }
  SimPort& port = ports[number];
  port.record = Record(&port);
  w.port.open = true;
  ++w.port.opens;
  w.port.rts = true;
  w.port.dtr = true;
  w.rx.clear();
  port.record.status = 0;
  return &port.record;
}

int16_t ReadCharTimed(PORT* port, int32_t limitMs) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  if (!AdvanceUntil(Deadline(limitMs), [&w] { return !w.rx.empty(); }))
    return SERIAL_TIMEOUT;
  uint8_t byte = w.rx.front();
  w.rx.pop_front();
  return byte;
}

// The simulated line has no carrier of its own: its limits run on the clock.
int64_t PortClockMs(PORT*) {
  return ClockMs();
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
  const int64_t deadline = Deadline(limitMs);
  int32_t accepted = 0;
  AdvanceUntil(deadline, [&] {
    while (accepted < length && static_cast<int>(w.tx.size()) < PORT_TRANSMIT_QUEUE)
      w.tx.push_back({w.nowNs, data[accepted++]});
    return accepted == length;
  });
  sim::AdvanceTo(w.nowNs);
  port->count = static_cast<int16_t>(std::min<int32_t>(accepted, INT16_MAX));
  return accepted;
}

int32_t PortWaitRoom(PORT* port, int32_t count, int32_t limitMs) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  const int32_t wanted = std::min<int32_t>(count, PORT_TRANSMIT_QUEUE);
  auto room = [&w] { return PORT_TRANSMIT_QUEUE - static_cast<int32_t>(w.tx.size()); };
  // A key ends the wait as well, the moment it is typed.
  auto keyTyped = [&w] { return !w.keys.empty() && w.keys.front().atNs <= w.nowNs; };
  const int64_t nextKeyNs = w.keys.empty() ? Deadline(limitMs) : w.keys.front().atNs;
  AdvanceUntil(std::min(Deadline(limitMs), std::max(nextKeyNs, w.nowNs)),
               [&] { return room() >= wanted || keyTyped(); });
  return room();
}

void PortDiscardOutput(PORT* port) {
  if (IsOpenRecord(port))
    sim::TheWorld().tx.clear();
}

int16_t PortDrain(PORT* port, int32_t limitMs) {
  if (!IsOpenRecord(port))
    return SERIAL_PORT_NOT_OPEN;
  sim::World& w = sim::TheWorld();
  return AdvanceUntil(Deadline(limitMs), [&w] { return w.tx.empty(); }) ? SERIAL_OK
                                                                        : SERIAL_TIMEOUT;
}

// The simulated world runs no other program on its line.
int16_t ModemManagerRunning() {
  return 0;
}
