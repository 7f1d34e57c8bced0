// The operations of the port record.
#include <cerrno>
#include <sys/ioctl.h>

#include "exit_guard.h"
#include "serial_line.h"

namespace {

int16_t UseRtsCts(PORT* port, int16_t on) {
  SerialLine* line = LineOf(port);
  if (line == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  struct termios tio;
  // The current settings are read first, so that only the flow-control bit changes.
  if (tcgetattr(line->fd, &tio) != 0)
    return SERIAL_DEVICE_ERROR;
  if (on)
    tio.c_cflag |= CRTSCTS;
  else
    tio.c_cflag &= ~CRTSCTS;
  return tcsetattr(line->fd, TCSANOW, &tio) == 0 ? SERIAL_OK : SERIAL_DEVICE_ERROR;
}

int16_t SetLine(PORT* port, int bit, int16_t on) {
  SerialLine* line = LineOf(port);
  if (line == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return ChangeModemLines(line->fd, bit, on != 0);
}

int16_t SetRts(PORT* port, int16_t on) {
  return SetLine(port, TIOCM_RTS, on);
}

int16_t SetDtr(PORT* port, int16_t on) {
  return SetLine(port, TIOCM_DTR, on);
}

int16_t Close(PORT* port) {
  SerialLine* line = LineOf(port);
  if (line == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  // Restored before the guard is removed, so a signal in between still finds a restorer; its
  // second RestoreLine does nothing, as fd is then -1.
  RestoreLine(*line);
  ExitGuardRemove(line->guardSlot);
  line->guardSlot = -1;
  port->status = SERIAL_PORT_NOT_OPEN;
  port->count = 0;
  return SERIAL_OK;
}

// A closed record keeps its operations, so a call through it returns SERIAL_PORT_NOT_OPEN.
constexpr PORT kClosed = {SERIAL_PORT_NOT_OPEN, 0, UseRtsCts, SetRts, SetDtr, Close, nullptr};

}  // namespace

PORT serialRecords[kPortCount] = {kClosed, kClosed, kClosed, kClosed};
// Not an element of serialRecords, so LineOf returns null for it and its operations refuse.
PORT serialRefused = {SERIAL_OPEN_FAILED, 0, UseRtsCts, SetRts, SetDtr, Close, nullptr};
