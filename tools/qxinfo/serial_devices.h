// The serial devices of the system: built-in ports that exist as hardware,
// USB serial adapters and USB modems, each with its stable by-id names.
#ifndef QUENDRIX_QXINFO_SERIAL_DEVICES_H
#define QUENDRIX_QXINFO_SERIAL_DEVICES_H

#include <string>
#include <sys/types.h>
#include <vector>

// What makes two names the same device: the device number of a device, the
// file itself for anything else.
struct DeviceIdentity {
  bool found = false;
  bool device = false;
  dev_t number = 0;
  ino_t inode = 0;
  bool operator==(const DeviceIdentity& other) const;
};

DeviceIdentity IdentityOf(const std::string& path);

struct SerialDevice {
  std::string path;               // /dev/ttyUSB0
  std::vector<std::string> byId;  // /dev/serial/by-id/... names of it
  DeviceIdentity identity;
};

// The devices under root ("" for the system itself): /dev/ttyS* whose port
// the kernel found as hardware, /dev/ttyUSB* and /dev/ttyACM*, in the order
// of those kinds and then of their numbers.
std::vector<SerialDevice> ListSerialDevices(const std::string& root);

#endif
