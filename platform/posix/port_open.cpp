// The library's open of what a COM port names: its carrier is chosen here,
// once, by the name (a device, or a port on a terminal server), and the port
// object above it never asks which it holds.
#include <cstdio>

#include "device_link.h"
#include "net_address.h"
#include "net_link.h"
#include "serial_diagnostic.h"
#include "serial_port.h"
#include "signals.h"
#include "unblocked_output.h"

namespace {

// While a port is open nothing the terminal does holds the line; after its
// close the program may wait for the terminal to take what waits.
int16_t CloseThenSettle(PORT* record) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  const int16_t closed = port->Close();
  OutputUnblocked(false);
  return closed;
}

std::unique_ptr<Link> OpenLink(int port, const char* device, const LineSettings& settings,
                               LineAccount* account) {
  NetAddress address;
  switch (ParseNetAddress(device, &address)) {
    case NetName::kNetwork:
      // A port on a terminal server changes nothing on this system, so
      // nothing waits for the exit to put back. The network library writes
      // without guarding against a server that has closed: that must fail
      // the write, not end the program (qxinfo too).
      SignalsIgnoreBrokenPipe();
      return NetLink::Open(port, address, settings.baud, account);
    case NetName::kMalformed:
      ReportOpenRefused(
          port, device,
          "a port on a terminal server is named rfc2217://HOST:PORT, "
          "rfc2217+tls://HOST:PORT, socket://HOST:PORT or socket+tls://HOST:PORT, an IPv6 "
          "HOST in brackets");
      return nullptr;
    case NetName::kDevice:
      break;
  }
  return DeviceLink::Open(port, device, settings);
}

}  // namespace

int16_t PortOnTerminalServer(int16_t port) {
  char device[PATH_MAX];
  NetAddress address;
  return PortDeviceName(port, device, sizeof device) >= 0 &&
         ParseNetAddress(device, &address) == NetName::kNetwork;
}

PORT* PortOpenGreenleaf(int16_t port, int32_t baud, char parity, int16_t dataBits,
                        int16_t stopBits) {
  SerialPort* serial = SerialPort::ForNumber(port);
  if (serial == nullptr) {
    char name[16];
    std::snprintf(name, sizeof name, "COM%d", port + 1);
    ReportOpenRefused(port, name, "no such port");
    return SerialPort::Refused();
  }
  char device[PATH_MAX];
  if (PortDeviceName(port, device, sizeof device) == PORT_NAME_EMPTY_SETTING) {
    ReportPortDevice(port);
    return SerialPort::Refused();
  }
  if (serial->IsOpen()) {
    ReportOpenRefused(port, device, "already open in this program");
    return SerialPort::Refused();
  }
  LineSettings settings;
  if (!MakeLineSettings(baud, parity, dataBits, stopBits, &settings)) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "%ld %c %d %d is not a setting it can take",
                  static_cast<long>(baud), parity, dataBits, stopBits);
    ReportOpenRefused(port, device, reason);
    return SerialPort::Refused();
  }
  PORT* record = serial->Open(
      settings, [&](LineAccount* account) { return OpenLink(port, device, settings, account); });
  if (record->status == SERIAL_OK) {
    record->Close = CloseThenSettle;
    OutputUnblocked(true);
  }
  return record;
}
