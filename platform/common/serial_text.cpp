// Line-level serial operations, written once over each backend's character
// primitives so that both backends classify and time lines identically.
#include <algorithm>
#include <cstring>

#include "duration.h"
#include "serial.h"
#include "trace_records.h"

namespace {

// The port's clock, on which its read limits run.
Duration PortTime(PORT* port) {
  return Milliseconds(PortClockMs(port));
}

// What is left until the deadline, as a limit of the backend's operations.
int32_t MsLeft(Duration deadline, Duration now) {
  return static_cast<int32_t>(WholeMs(std::max(deadline - now, Duration::zero())));
}

}  // namespace

int16_t WriteStringTimed(PORT* port, const char* text, int16_t terminator, int32_t limitMs) {
  if (port == nullptr || port->status < 0)
    return SERIAL_PORT_NOT_OPEN;
  size_t length = std::strlen(text);
  if (terminator >= 0 && terminator <= 255) {
    const void* end = std::memchr(text, terminator, length);
    if (end != nullptr)
      length = static_cast<size_t>(static_cast<const char*>(end) - text);
  }
  const Duration deadline = ClockTime() + Milliseconds(limitMs);
  int32_t written = PortWrite(port, reinterpret_cast<const uint8_t*>(text),
                              static_cast<int32_t>(length), limitMs);
  if (written < 0) {
    port->count = 0;
    TraceLine(TRACE_SENT, text, length, static_cast<int16_t>(written));
    return static_cast<int16_t>(written);
  }
  port->count = static_cast<int16_t>(written);
  if (static_cast<size_t>(written) != length) {
    TraceLine(TRACE_SENT, text, length, SERIAL_TIMEOUT);
    return SERIAL_TIMEOUT;
  }
  // The pause that follows a command starts when the line has carried it;
  // the text was accepted either way.
  PortDrain(port, MsLeft(deadline, ClockTime()));
  port->count = static_cast<int16_t>(written);
  TraceLine(TRACE_SENT, text, length, SERIAL_OK);
  return SERIAL_OK;
}

int16_t ReadStringTimed(PORT* port, char* buffer, int16_t size, int16_t terminator,
                        int32_t limitMs) {
  if (port == nullptr || port->status < 0)
    return SERIAL_PORT_NOT_OPEN;
  if (buffer == nullptr || size < 1)
    return SERIAL_BUFFER_FULL;
  const Duration deadline = PortTime(port) + Milliseconds(limitMs);
  int16_t stored = 0;
  int16_t result = SERIAL_OK;
  for (;;) {
    int16_t c = ReadCharTimed(port, MsLeft(deadline, PortTime(port)));
    if (c < 0) {
      result = c;
      break;
    }
    if (c == terminator)
      break;
    if (stored >= size - 1) {
      // The character that finds the buffer full is lost, as on overflow.
      result = SERIAL_BUFFER_FULL;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  port->count = stored;
  TraceLine(TRACE_RECEIVED, buffer, static_cast<size_t>(stored), result);
  return result;
}
