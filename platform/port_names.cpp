// COMn is the device that QUENDRIX_COMn names, else the n-th serial port of
// the system: one rule for the program, its usage text and both backends.
#include <cstdio>
#include <cstdlib>

#include "serial.h"

int16_t PortDeviceName(int16_t port, char* device, size_t size) {
  if (size > 0)
    device[0] = '\0';
  if (port < COM1 || port > COM4)
    return PORT_NAME_NO_PORT;
  char variable[] = "QUENDRIX_COM1";
  variable[sizeof variable - 2] = static_cast<char>('1' + port - COM1);
  const char* named = std::getenv(variable);
  if (named != nullptr && named[0] == '\0')
    return PORT_NAME_EMPTY_SETTING;
  if (named != nullptr) {
    std::snprintf(device, size, "%s", named);
    return PORT_NAME_SETTING;
  }
  std::snprintf(device, size, "/dev/ttyS%d", port - COM1);
  return PORT_NAME_DEFAULT;
}
