#include "uucp_lock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kDevicePrefix[] = "/dev/";

// The name after "LCK..": the device's path below /dev with '/' made '_', as
// serial programs write it (ttyUSB0, pts_3), or the last part of a path
// elsewhere.
void LockName(const char* path, char* name, size_t size) {
  const size_t prefix = sizeof kDevicePrefix - 1;
  const char* rest = path;
  if (std::strncmp(path, kDevicePrefix, prefix) == 0) {
    rest = path + prefix;
  } else if (const char* slash = std::strrchr(path, '/')) {
    rest = slash + 1;
  }
  std::snprintf(name, size, "%s", rest);
  for (char* c = name; *c != '\0'; ++c) {
    if (*c == '/')
      *c = '_';
  }
}

bool IsTextByte(char c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '\n';
}

// The process id the file holds: as text (ten digits and a line end), or as
// the binary int that older programs write. 0 when it holds neither.
pid_t ReadHolder(const char* path) {
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char bytes[32];
  ssize_t length;
  do {
    length = read(fd, bytes, sizeof bytes - 1);
  } while (length < 0 && errno == EINTR);
  close(fd);
  if (length <= 0)
    return 0;
  bool text = true;
  for (ssize_t i = 0; i < length; ++i)
    text = text && IsTextByte(bytes[i]);
  if (!text && length == static_cast<ssize_t>(sizeof(int))) {
    int binary;
    std::memcpy(&binary, bytes, sizeof binary);
    return binary;
  }
  if (!text)
    return 0;
  bytes[length] = '\0';
  const long value = std::strtol(bytes, nullptr, 10);
  return value > 0 && value <= INT_MAX ? static_cast<pid_t>(value) : 0;
}

// A process that exists, whether or not this user may signal it.
bool Alive(pid_t pid) {
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The live holder of the lock file for one name of the device, or 0.
pid_t HolderUnder(const char* lockDirectory, const char* path, char* lockFile, size_t size) {
  char name[PATH_MAX];
  LockName(path, name, sizeof name);
  std::snprintf(lockFile, size, "%s/LCK..%s", lockDirectory, name);
  const pid_t holder = ReadHolder(lockFile);
  return holder != getpid() && Alive(holder) ? holder : 0;
}

}  // namespace

// A program may lock the device under the name it was given or under the one
// a link such as a /dev/serial/by-id name leads to.
pid_t LockFileHolder(const char* lockDirectory, const char* device, char* lockFile, size_t size) {
  if (const pid_t holder = HolderUnder(lockDirectory, device, lockFile, size))
    return holder;
  char real[PATH_MAX];
  if (realpath(device, real) == nullptr || std::strcmp(real, device) == 0)
    return 0;
  return HolderUnder(lockDirectory, real, lockFile, size);
}
