/*
 * Finds serial devices by reading directories and file status, without opening a device.
 * ListSerialDevices filters the names in /dev, sorts them by kind and number, then attaches each
 * by-id link whose identity equals the device's. IdentityOf supplies that identity for callers'
 * own names too.
 */
#include "serial_devices.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

// The order is the sort order of the result, and ttyS must stay at index 0, where
// ListSerialDevices applies the hardware test.
const char* const KINDS[] = {"ttyS", "ttyUSB", "ttyACM"};

// A directory that cannot be opened gives an empty list, just like an empty one.
std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr)
    return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(listing);
  return names;
}

// The kind (an index into KINDS) and number of a name such as ttyUSB0; -1
// for any other name.
int KindOf(const std::string& name, long* number) {
  for (int kind = 0; kind < static_cast<int>(std::size(KINDS)); ++kind) {
    const std::string prefix = KINDS[kind];
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    const std::string digits = name.substr(prefix.size());
    // Rejects names that only share the prefix: ttySAC0 leaves "AC0", which is no number.
    if (digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    *number = std::strtol(digits.c_str(), nullptr, 10);
    return kind;
  }
  return -1;
}

// The kernel keeps a ttyS for every port it might have; one without a UART
// behind it has no device, or a port type of 0 (PORT_UNKNOWN, as TIOCGSERIAL
// would report), which sysfs shows without the device being opened.
bool IsHardwarePort(const std::string& root, const std::string& name) {
  const std::string sysfs = root + "/sys/class/tty/" + name;
  struct stat info {};
  if (stat((sysfs + "/device").c_str(), &info) != 0)
    return false;
  std::ifstream typeFile(sysfs + "/type");
  long type = -1;
  // Tests the extraction, not only the value; without a readable type the device link alone
  // decides.
  if (typeFile >> type)
    return type != 0;
  return true;
}

}  // namespace

bool DeviceIdentity::operator==(const DeviceIdentity& other) const {
  // A name that was not found equals nothing, not even itself, so two dead links never match.
  if (!found || !other.found || device != other.device)
    return false;
  return device ? number == other.number : number == other.number && inode == other.inode;
}

DeviceIdentity IdentityOf(const std::string& path) {
  DeviceIdentity identity;
  struct stat info {};
  // stat follows symbolic links, so a by-id link gets the identity of its target.
  if (stat(path.c_str(), &info) != 0)
    return identity;
  identity.found = true;
  identity.device = S_ISCHR(info.st_mode);
  // Holds the device's own number or the number of the file system it lies on; operator== compares
  // the device flag first, so the two never mix.
  identity.number = identity.device ? info.st_rdev : info.st_dev;
  identity.inode = info.st_ino;
  return identity;
}

std::vector<SerialDevice> ListSerialDevices(const std::string& root) {
  struct Found {
    int kind;
    long number;
    SerialDevice device;
  };
  std::vector<Found> found;
  for (const std::string& name : Entries(root + "/dev")) {
    long number = 0;
    const int kind = KindOf(name, &number);
    if (kind < 0 || (kind == 0 && !IsHardwarePort(root, name)))
      continue;
    SerialDevice device;
    device.path = root + "/dev/" + name;
    device.identity = IdentityOf(device.path);
    if (device.identity.found)
      found.push_back(Found{kind, number, device});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // Compares numbers, not text, so ttyUSB2 comes before ttyUSB10.
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });

  const std::string byIdDirectory = root + "/dev/serial/by-id";
  std::vector<std::string> byIdNames = Entries(byIdDirectory);
  // readdir promises no order; sorting keeps the first by-id name, which the ports report
  // suggests, the same between runs.
  std::sort(byIdNames.begin(), byIdNames.end());
  std::vector<SerialDevice> devices;
  for (Found& f : found) {
    for (const std::string& name : byIdNames) {
      const std::string link = byIdDirectory + "/" + name;
      if (IdentityOf(link) == f.device.identity)
        f.device.byId.push_back(link);
    }
    devices.push_back(f.device);
  }
  return devices;
}
