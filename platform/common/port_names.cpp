// COMn is the device that QUENDRIX_COMn names, else the n-th serial port of
// the system: one rule for the program, its usage text and both backends.
// The names are the ones the program's settings gave for the run.
#include <climits>
#include <cstdio>

#include "console.h"
#include "inert_text.h"
#include "port_settings.h"
#include "serial.h"

namespace {

enum { NAME_UNSET = 0, NAME_SET = 1, NAME_GIVEN = 2 };

struct NamedDevice {
  int state = NAME_UNSET;
  char name[PATH_MAX] = "";
};

NamedDevice Devices[COM4 - COM1 + 1];
NamedDevice TrustedAuthorities;

void Keep(NamedDevice* kept, const char* name) {
  kept->state = name != nullptr ? NAME_SET : NAME_UNSET;
  std::snprintf(kept->name, sizeof kept->name, "%s", name != nullptr ? name : "");
}

}  // namespace

void PortNameDevice(int16_t port, const char* device) {
  if (port >= COM1 && port <= COM4)
    Keep(&Devices[port - COM1], device);
}

void PortNameGivenDevice(int16_t port, const char* device) {
  PortNameDevice(port, device);
  if (port >= COM1 && port <= COM4)
    Devices[port - COM1].state = NAME_GIVEN;
}

void PortTrustAuthorities(const char* caFile) {
  Keep(&TrustedAuthorities, caFile);
}

const char* PortTrustedAuthorities() {
  return TrustedAuthorities.state == NAME_SET ? TrustedAuthorities.name : nullptr;
}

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

int16_t PortDeviceName(int16_t port, char* device, size_t size) {
  if (size > 0)
    device[0] = '\0';
  if (port < COM1 || port > COM4)
    return PORT_NAME_NO_PORT;
  const NamedDevice& named = Devices[port - COM1];
  if (named.state == NAME_SET && named.name[0] == '\0')
    return PORT_NAME_EMPTY_SETTING;
  if (named.state != NAME_UNSET) {
    std::snprintf(device, size, "%s", named.name);
    return named.state == NAME_GIVEN ? PORT_NAME_GIVEN : PORT_NAME_SETTING;
  }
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
