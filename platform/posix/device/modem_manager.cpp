// A modem manager probes every serial port that appears with AT commands of
// its own; while it does, the adapter's answers go to it.
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "fd_io.h"
#include "serial.h"

namespace {

constexpr char kProcessName[] = "ModemManager\n";

bool AllDigits(const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9')
      return false;
  }
  return true;
}

// Whether the process's name, as /proc holds it, is the modem manager's.
bool Named(const char* pid) {
  char path[sizeof "/proc//comm" + NAME_MAX];
  std::snprintf(path, sizeof path, "/proc/%s/comm", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char name[32];
  const ssize_t length = ReadOnce(fd, name, sizeof name);
  close(fd);
  const size_t expected = sizeof kProcessName - 1;
  return length == static_cast<ssize_t>(expected) && std::memcmp(name, kProcessName, expected) == 0;
}

}  // namespace

int16_t ModemManagerRunning() {
  DIR* processes = opendir("/proc");
  if (processes == nullptr)
    return 0;
  bool found = false;
  while (!found) {
    const struct dirent* entry = readdir(processes);
    if (entry == nullptr)
      break;
    found = AllDigits(entry->d_name) && Named(entry->d_name);
  }
  closedir(processes);
  return found ? 1 : 0;
}
