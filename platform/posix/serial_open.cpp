// The library's open of the device that a COM port names.
#include <cstdio>

#include "serial_diagnostic.h"
#include "serial_port.h"

PORT* PortOpenGreenleaf(int16_t port, int32_t baud, char parity, int16_t dataBits,
                        int16_t stopBits) {
  SerialPort* serial = SerialPort::ForNumber(port);
  if (serial == nullptr) {
    char name[16];
    // Port numbers start at 0, so port 4, the first one past the table, is reported as COM5.
    std::snprintf(name, sizeof name, "COM%d", port + 1);
    ReportOpenRefused(name, "no such port");
    return SerialPort::Refused();
  }
  char device[PATH_MAX];
  PortDeviceName(port, device, sizeof device);
  // Open rewrites the record and descriptor an earlier caller still uses, so a second open gets
  // the shared refused record and the running port stays untouched.
  if (serial->IsOpen()) {
    ReportOpenRefused(device, "already open in this program");
    return SerialPort::Refused();
  }
  LineSettings settings;
  if (!MakeLineSettings(baud, parity, dataBits, stopBits, &settings)) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "%ld %c %d %d is not a setting it can take",
                  static_cast<long>(baud), parity, dataBits, stopBits);
    ReportOpenRefused(device, reason);
    return SerialPort::Refused();
  }
  // A failure from here on shows in the port's own record.
  return serial->Open(port, device, settings);
}
