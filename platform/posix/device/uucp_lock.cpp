#include "uucp_lock.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// The path of the lock file in lockDirectory for one name of the device.
void LockPath(const char* lockDirectory, const char* path, char* lockFile, size_t size) {
  char name[PATH_MAX];
  LockName(path, name, sizeof name);
  std::snprintf(lockFile, size, "%s/LCK..%s", lockDirectory, name);
}

// The live holder of the lock file for one name of the device below root, or 0.
pid_t HolderUnder(const char* root, const char* path, char* lockFile, size_t size) {
  for (const char* directory : UUCP_LOCK_DIRECTORIES) {
    char lockDirectory[PATH_MAX];
    std::snprintf(lockDirectory, sizeof lockDirectory, "%s%s", root, directory);
    LockPath(lockDirectory, path, lockFile, size);
    const pid_t holder = ReadHolder(lockFile);
    if (holder != getpid() && Alive(holder))
      return holder;
  }
  return 0;
}

// Creates the file with this process's id; false with errno set when it cannot.
bool CreateLockFile(const char* lockFile) {
  const int fd =
      open(lockFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  char text[24];
  const int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
  // The mode is the convention's whatever the umask, so that any program can read it.
  const bool written = fchmod(fd, 0644) == 0 &&
                       write(fd, text, static_cast<size_t>(length)) == static_cast<ssize_t>(length);
  const int error = errno;
  close(fd);
  if (!written) {
    unlink(lockFile);
    errno = error;
  }
  return written;
}

// The process that took the lock file; its children do not remove it.
volatile sig_atomic_t lockOwner = 0;

}  // namespace

// A program may lock the device under the name it was given or under the one
// a link such as a /dev/serial/by-id name leads to.
pid_t LockFileHolder(const char* root, const char* device, char* lockFile, size_t size) {
  if (const pid_t holder = HolderUnder(root, device, lockFile, size))
    return holder;
  char real[PATH_MAX];
  if (realpath(device, real) == nullptr || std::strcmp(real, device) == 0)
    return 0;
  return HolderUnder(root, real, lockFile, size);
}

// The lock goes under the device's own name, as other programs find it.
LockTaken TakeLockFile(const char* device, char* lockFile, size_t size, pid_t* holder) {
  char real[PATH_MAX];
  const char* name = realpath(device, real) != nullptr ? real : device;
  for (const char* directory : UUCP_LOCK_DIRECTORIES) {
    LockPath(directory, name, lockFile, size);
    // A stale lock is removed once; a second one in its place is another program's.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (CreateLockFile(lockFile)) {
        lockOwner = getpid();
        return LockTaken::kTaken;
      }
      if (errno != EEXIST)
        break;
      *holder = ReadHolder(lockFile);
      if (*holder != getpid() && Alive(*holder))
        return LockTaken::kHeld;
      unlink(lockFile);
    }
  }
  lockFile[0] = '\0';
  return LockTaken::kNoWriting;
}

void ReleaseLockFile(const char* lockFile) {
  if (lockFile[0] != '\0' && getpid() == static_cast<pid_t>(lockOwner))
    unlink(lockFile);
}
