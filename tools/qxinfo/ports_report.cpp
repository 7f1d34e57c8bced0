#include "ports_report.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "device_holder.h"
#include "inert_text.h"
#include "modem.h"
#include "serial.h"
#include "serial_devices.h"

namespace {

std::string Inert(const std::string& text) {
  std::vector<char> shown(text.size() + 1);
  return InertText(text.c_str(), shown.data(), shown.size());
}

// What quendrix opens for COMn, and where that name came from.
struct ComPort {
  int number;  // 1 to 4
  std::string setting;
  std::string device;
  int16_t source;
  DeviceIdentity identity;
};

std::vector<ComPort> ComPorts() {
  std::vector<ComPort> ports;
  for (int16_t port = COM1; port <= COM4; ++port) {
    char variable[sizeof "QUENDRIX_COM1"];
    char device[PATH_MAX];
    PortSettingName(port, variable, sizeof variable);
    ComPort com{PortComNumber(port), variable, "", PortDeviceName(port, device, sizeof device), {}};
    com.device = device;
    if (com.source != PORT_NAME_EMPTY_SETTING)
      com.identity = IdentityOf(com.device);
    ports.push_back(com);
  }
  return ports;
}

std::string Origin(const ComPort& com) {
  return com.source == PORT_NAME_SETTING ? "set by " + com.setting : "default";
}

void Line(const std::string& label, const std::string& text) {
  std::printf("    %-9s %s\n", label.c_str(), Inert(text).c_str());
}

void ShowDevice(const SerialDevice& device, const std::vector<ComPort>& ports,
                const std::string& lockDirectory) {
  std::printf("  %s\n", Inert(device.path).c_str());
  for (const std::string& name : device.byId)
    Line("by-id", name);
  bool named = false;
  for (const ComPort& com : ports) {
    if (com.identity == device.identity) {
      Line("port", "COM" + std::to_string(com.number) + " (" + Origin(com) + ")");
      named = true;
    }
  }
  if (!named) {
    const std::string name = device.byId.empty() ? device.path : device.byId.front();
    Line("port", "none; QUENDRIX_COM2=" + name + " makes it COM2");
  }
  Line("state", DescribeHolding(WhoHolds(device.path, lockDirectory), device.path));
}

// A port on a terminal server answers when it connects and takes the line
// settings; the adapter is sent nothing.
std::string NetworkState(const ComPort& com) {
  PORT* record = PortOpenGreenleaf(PortOfComNumber(static_cast<int16_t>(com.number)), MODEM_BAUD,
                                   MODEM_PARITY, MODEM_DATA_BITS, MODEM_STOP_BITS);
  if (record->status < 0)
    return "a port on a terminal server; it does not answer (the cause is on standard error)";
  record->Close(record);
  return "a port on a terminal server; it answers and takes the adapter's line settings";
}

bool Listed(const ComPort& com, const std::vector<SerialDevice>& devices) {
  for (const SerialDevice& device : devices) {
    if (com.identity == device.identity)
      return true;
  }
  return false;
}

}  // namespace

int ReportPorts(const std::string& root) {
  const std::string lockDirectory = root + "/var/lock";
  const std::vector<SerialDevice> devices = ListSerialDevices(root);
  const std::vector<ComPort> ports = ComPorts();

  if (devices.empty())
    std::printf("Serial devices: none (%s/dev/ttyS* with hardware, ttyUSB*, ttyACM*)\n",
                Inert(root).c_str());
  else
    std::printf("Serial devices:\n");
  for (const SerialDevice& device : devices)
    ShowDevice(device, ports, lockDirectory);

  bool heading = false;
  for (const ComPort& com : ports) {
    if (Listed(com, devices))
      continue;
    if (!heading)
      std::printf("COM ports that name none of them:\n");
    heading = true;
    const std::string comName = "COM" + std::to_string(com.number);
    if (com.source == PORT_NAME_EMPTY_SETTING) {
      std::printf("  %s  %s is set but empty: quendrix refuses it\n", comName.c_str(),
                  com.setting.c_str());
      continue;
    }
    std::printf("  %s  %s (%s)\n", comName.c_str(), Inert(com.device).c_str(), Origin(com).c_str());
    if (PortNameIsNetwork(com.device.c_str()))
      Line("state", NetworkState(com));
    else
      Line("state", DescribeHolding(WhoHolds(com.device, lockDirectory), com.device));
  }
  return 0;
}
