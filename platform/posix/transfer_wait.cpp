// The sender's wait for room on the line, which a key ends as well: one wait
// on the port and the keyboard, where the keyboard is a terminal of ours.
#include "deadline.h"
#include "keyboard_wake.h"
#include "serial.h"
#include "serial_port.h"

int32_t PortWaitRoom(PORT* port, int32_t count, int32_t limitMs) {
  SerialPort* serial = SerialPort::Of(port);
  if (serial == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  WaitWake wake;
  const int keyboard = KeyboardWakeDescriptor();
  // A key in hand ends the wait before it begins.
  if (keyboard == KEYBOARD_KEY_WAITING)
    return serial->WaitRoom(count, Duration::zero(), wake);
  wake.fd = keyboard;
  const int32_t room = serial->WaitRoom(count, Milliseconds(limitMs), wake);
  if (wake.looked)
    KeyboardWaitEnded(wake.readable, wake.gone);
  return room;
}
