#include "ports_report.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "device_state.h"
#include "inert_text.h"
#include "json_output.h"
#include "port_kind.h"
#include "modem.h"
#include "serial.h"
#include "serial_devices.h"

namespace {

// The COM port offered for a device that none names: the program's default.
constexpr int kSuggestedCom = 2;

std::string Inert(const std::string& text) {
  std::vector<char> shown(text.size() + 1);
  return InertText(text.c_str(), shown.data(), shown.size());
}

// What quendrix opens for COMn, and where that name came from.
struct ComPort {
  int number;  // 1 to 4
  // The name of the setting, such as QUENDRIX_COM1, not its value.
  std::string setting;
  // May be a network port instead of a path; PortNameIsNetwork tells which.
  std::string device;
  int16_t source;
  // Stays "not found" for an empty setting or a name that stat cannot follow, and then equals no
  // device.
  DeviceIdentity identity;
};

std::vector<ComPort> ComPorts() {
  std::vector<ComPort> ports;
  for (int16_t port = COM1; port <= COM4; ++port) {
    // Sized by the longest name it takes: 13 characters and the terminator, so a port number has
    // one digit.
    char variable[sizeof "QUENDRIX_COM1"];
    char device[PATH_MAX];
    PortSettingName(port, variable, sizeof variable);
    // The device member starts empty because PortDeviceName fills the buffer only while the next
    // member is initialized; braces evaluate from left to right, so the name is copied in
    // afterwards.
    ComPort com{PortComNumber(port), variable, "", PortDeviceName(port, device, sizeof device), {}};
    com.device = device;
    if (com.source != PORT_NAME_EMPTY_SETTING)
      com.identity = IdentityOf(com.device);
    ports.push_back(com);
  }
  return ports;
}

// An empty setting would read as "default" here, so callers handle that case before they ask.
std::string Origin(const ComPort& com) {
  return com.source == PORT_NAME_SETTING ? "set by " + com.setting : "default";
}

// Callers pass the text raw, since it is made inert here; the label is printed as it is and must
// be a fixed word.
void Line(const std::string& label, const std::string& text) {
  std::printf("    %-9s %s\n", label.c_str(), Inert(text).c_str());
}

// The state in the words of quendrix's own cause line for it. comNumber is
// the COM port that names the device, or the one that would.
void State(const std::string& device, int comNumber, const std::string& root) {
  DeviceState state;
  DeviceClassify(device.c_str(), root.c_str(), &state);
  char text[DEVICE_STATE_TEXT_SIZE];
  Line("state",
       DeviceStateText(&state, device.c_str(), static_cast<int16_t>(comNumber), text, sizeof text));
}

void ShowDevice(const SerialDevice& device, const std::vector<ComPort>& ports,
                const std::string& root) {
  std::printf("  %s\n", Inert(device.path).c_str());
  for (const std::string& name : device.byId)
    Line("by-id", name);
  // 0 means that no port names the device. The first match stays: if COM2 and COM3 both name it,
  // both get a port line, but the state speaks of COM2.
  int named = 0;
  for (const ComPort& com : ports) {
    if (com.identity == device.identity) {
      Line("port", "COM" + std::to_string(com.number) + " (" + Origin(com) + ")");
      named = named != 0 ? named : com.number;
    }
  }
  if (named == 0) {
    // The by-id name is preferred because it stays with the adapter, while a ttyUSB number depends
    // on the order of plugging in.
    const std::string name = device.byId.empty() ? device.path : device.byId.front();
    Line("port", "none; QUENDRIX_COM" + std::to_string(kSuggestedCom) + "=" + name +
                     " makes it COM" + std::to_string(kSuggestedCom));
  }
  State(device.path, named != 0 ? named : kSuggestedCom, root);
}

// A port on a terminal server answers when it connects and takes the line
// settings; the adapter is sent nothing. Why it does not is on standard error.
bool NetworkAnswers(const ComPort& com) {
  // This makes a real connection, so each call costs time and may print an error; callers ask once
  // per port and reuse the answer.
  PORT* record = PortOpenGreenleaf(PortOfComNumber(static_cast<int16_t>(com.number)), MODEM_BAUD,
                                   MODEM_PARITY, MODEM_DATA_BITS, MODEM_STOP_BITS);
  if (record->status < 0)
    return false;
  record->Close(record);
  return true;
}

std::string NetworkStateText(bool answers) {
  return answers ? "a port on a terminal server; it answers and takes the adapter's line settings"
                 : "a port on a terminal server; it does not answer (the cause is on standard "
                   "error)";
}

// False for an empty setting and for a network name that is no file, so the text shows both in its
// second section.
bool Listed(const ComPort& com, const std::vector<SerialDevice>& devices) {
  for (const SerialDevice& device : devices) {
    if (com.identity == device.identity)
      return true;
  }
  return false;
}

// The n of the QUENDRIX_COMn that names the device, or that would name it.
int SuggestedCom(const SerialDevice& device, const std::vector<ComPort>& ports) {
  // The lowest matching number wins, the same choice ShowDevice makes, so text and JSON name the
  // same port in their messages.
  for (const ComPort& com : ports) {
    if (com.identity == device.identity)
      return com.number;
  }
  return kSuggestedCom;
}

// The state's kind as a keyword, for a program.
const char* HoldingName(DeviceKind kind) {
  // A kind without a case of its own leaves the switch and reads as "failed".
  switch (kind) {
    case DEVICE_USABLE:
      return "free";
    case DEVICE_MISSING:
      return "missing";
    case DEVICE_NOT_SERIAL:
      return "not-serial";
    case DEVICE_NO_PERMISSION:
      return "no-access";
    case DEVICE_LOCKED:
    case DEVICE_EXCLUSIVE:
    case DEVICE_LOCK_FILE:
      return "in-use";
    case DEVICE_CONSOLE:
      return "console";
    case DEVICE_LOGIN:
      return "login";
    case DEVICE_NO_HARDWARE:
    case DEVICE_OPEN_FAILED:
      return "failed";
  }
  return "failed";
}

JsonObject HoldingJson(const std::string& device, int comNumber, const std::string& root) {
  DeviceState state;
  DeviceClassify(device.c_str(), root.c_str(), &state);
  char text[DEVICE_STATE_TEXT_SIZE];
  DeviceStateText(&state, device.c_str(), static_cast<int16_t>(comNumber), text, sizeof text);
  // Each inner pair begins with a string, which makes the library build an object from this list
  // and not an array.
  return {{"state", HoldingName(state.kind)}, {"message", text}};
}

// A COM port's, a port on a terminal server included.
JsonObject HoldingJson(const ComPort& com, const std::string& root) {
  if (PortNameIsNetwork(com.device.c_str())) {
    // Kept in a variable so that keyword and message come from one connection and cannot disagree.
    const bool answers = NetworkAnswers(com);
    return {{"state", answers ? "free" : "failed"}, {"message", NetworkStateText(answers)}};
  }
  return HoldingJson(com.device, com.number, root);
}

// The same facts as the text, for a program.
void PrintPortsJson(const std::vector<SerialDevice>& devices, const std::vector<ComPort>& ports,
                    const std::string& root) {
  // Made an array explicitly, as coms and named are below: a default value would print as null,
  // not [], when nothing is added.
  JsonObject listed = JsonObject::array();
  for (const SerialDevice& device : devices) {
    JsonObject coms = JsonObject::array();
    for (const ComPort& com : ports) {
      if (com.identity == device.identity)
        coms.push_back(com.number);
    }
    listed.push_back({{"path", device.path},
                      {"by_id", device.byId},
                      {"com", coms},
                      {"holding", HoldingJson(device.path, SuggestedCom(device, ports), root)}});
  }
  // Unlike the text, this holds every COM port, also those already shown with a device; "listed"
  // tells them apart.
  JsonObject named = JsonObject::array();
  for (const ComPort& com : ports) {
    // An empty setting leaves no device to describe, so device and holding become null and no
    // state is asked for.
    const bool empty = com.source == PORT_NAME_EMPTY_SETTING;
    named.push_back({{"com", com.number},
                     {"setting", com.setting},
                     {"origin", empty                             ? "empty-setting"
                                : com.source == PORT_NAME_SETTING ? "setting"
                                                                  : "default"},
                     {"device", empty ? JsonObject(nullptr) : JsonObject(com.device)},
                     {"listed", Listed(com, devices)},
                     {"holding", empty ? JsonObject(nullptr) : HoldingJson(com, root)},
                     {"network", PortNameIsNetwork(com.device.c_str()) != 0}});
  }
  PrintJson({{"devices", listed}, {"com_ports", named}});
}

}  // namespace

int ReportPorts(const std::string& root, bool json) {
  const std::vector<SerialDevice> devices = ListSerialDevices(root);
  // The root is not applied to these names: a setting matches a device under another root only if
  // it leads to that same device.
  const std::vector<ComPort> ports = ComPorts();
  // Branches off before any text is printed, so standard output holds the JSON object alone.
  if (json) {
    PrintPortsJson(devices, ports, root);
    return 0;
  }

  if (devices.empty())
    std::printf("Serial devices: none (%s/dev/ttyS* with hardware, ttyUSB*, ttyACM*)\n",
                Inert(root).c_str());
  else
    std::printf("Serial devices:\n");
  for (const SerialDevice& device : devices)
    ShowDevice(device, ports, root);

  // The heading waits for the first port that needs it, so it does not appear when every port
  // names a listed device.
  bool heading = false;
  for (const ComPort& com : ports) {
    if (Listed(com, devices))
      continue;
    if (!heading)
      std::printf("COM ports that name none of them:\n");
    heading = true;
    const std::string comName = "COM" + std::to_string(com.number);
    // Must come before the lines below, which would show an empty setting as a default and ask for
    // its state.
    if (com.source == PORT_NAME_EMPTY_SETTING) {
      std::printf("  %s  %s is set but empty: quendrix refuses it\n", comName.c_str(),
                  com.setting.c_str());
      continue;
    }
    std::printf("  %s  %s (%s)\n", comName.c_str(), Inert(com.device).c_str(), Origin(com).c_str());
    if (PortNameIsNetwork(com.device.c_str()))
      Line("state", NetworkStateText(NetworkAnswers(com)));
    else
      State(com.device, com.number, root);
  }
  return 0;
}
