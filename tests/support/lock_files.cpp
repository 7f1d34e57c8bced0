#include "lock_files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

std::string LockFileName(const std::string& device) {
  std::string name = device.substr(std::string("/dev/").size());
  std::replace(name.begin(), name.end(), '/', '_');
  return "LCK.." + name;
}

std::string LockFilePath(const std::string& device) {
  return "/var/lock/" + LockFileName(device);
}

std::string LockFileText(long pid) {
  char text[24];
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

std::string LockFileBinary(long pid) {
  const int value = static_cast<int>(pid);
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

long UnusedProcessNumber() {
  std::ifstream limit("/proc/sys/kernel/pid_max");
  long highest = 0;
  limit >> highest;
  return highest > 0 ? highest : 4194304;
}
