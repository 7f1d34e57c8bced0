// COMn is the device that QUENDRIX_COMn names, else the n-th serial port of
// the system: one rule for the program, its usage text and both backends.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "console.h"
#include "inert_text.h"
#include "serial.h"

// Counts from 1, so COM1 gives 1; PortOfComNumber is the inverse. Neither checks the range.
int16_t PortComNumber(int16_t port) {
  return static_cast<int16_t>(port - COM1 + 1);
}

int16_t PortOfComNumber(int16_t number) {
  return static_cast<int16_t>(COM1 + number - 1);
}

// A port outside COM1 to COM4 gives an empty name.
void PortSettingName(int16_t port, char* variable, size_t size) {
  if (port < COM1 || port > COM4)
    std::snprintf(variable, size, "%s", "");
  else
    std::snprintf(variable, size, "QUENDRIX_COM%c", static_cast<char>('0' + PortComNumber(port)));
}

// The result tells where the name came from; device is left empty when there is no such port or
// the setting is empty.
int16_t PortDeviceName(int16_t port, char* device, size_t size) {
  if (size > 0)
    device[0] = '\0';
  if (port < COM1 || port > COM4)
    return PORT_NAME_NO_PORT;
  // The number is written with %c as one character, so this size fits each name with its NUL.
  char variable[sizeof "QUENDRIX_COM1"];
  PortSettingName(port, variable, sizeof variable);
  const char* named = std::getenv(variable);
  // Set but empty is kept apart from unset: it does not fall back to the default device.
  if (named != nullptr && named[0] == '\0')
    return PORT_NAME_EMPTY_SETTING;
  if (named != nullptr) {
    std::snprintf(device, size, "%s", named);
    return PORT_NAME_SETTING;
  }
  // The system counts from 0, so COM1 becomes /dev/ttyS0.
  std::snprintf(device, size, "/dev/ttyS%d", port - COM1);
  return PORT_NAME_DEFAULT;
}

void ReportPortDevice(int16_t port) {
  char device[PATH_MAX];
  // InertText writes at most one byte for each byte it reads, so a buffer of the same size never
  // cuts the name.
  char shown[PATH_MAX];
  const int number = PortComNumber(port);
  switch (PortDeviceName(port, device, sizeof device)) {
    case PORT_NAME_SETTING:
      ConsoleReportError("quendrix: COM%d is %s, as QUENDRIX_COM%d names it", number,
                         InertText(device, shown, sizeof shown), number);
      break;
    case PORT_NAME_DEFAULT:
      ConsoleReportError("quendrix: COM%d is %s by default; QUENDRIX_COM%d can name another device",
                         number, InertText(device, shown, sizeof shown), number);
      break;
    case PORT_NAME_EMPTY_SETTING:
      ConsoleReportError(
          "quendrix: QUENDRIX_COM%d is empty; name the adapter's device in it, or unset it for the "
          "default",
          number);
      break;
    // A port without a number has no device to report, so nothing is printed.
    default:
      break;
  }
}
