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

#include "fd_io.h"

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
  return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n';
}

// The process id in the bytes of a lock file: the leading digits, past
// blanks, whatever follows them (a line end, NUL padding), or the binary int
// that older programs write. 0 when they hold neither.
pid_t ParseHolder(const char* bytes, ssize_t length) {
  bool text = true;
  for (ssize_t i = 0; i < length; ++i)
    text = text && IsTextByte(bytes[i]);
  if (!text && length == static_cast<ssize_t>(sizeof(int))) {
    int binary;
    std::memcpy(&binary, bytes, sizeof binary);
    return binary > 0 ? static_cast<pid_t>(binary) : 0;
  }
  ssize_t i = 0;
  while (i < length && (bytes[i] == ' ' || bytes[i] == '\t'))
    ++i;
  long value = 0;
  for (; i < length && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    value = value * 10 + (bytes[i] - '0');
    if (value > INT_MAX)
      return 0;
  }
  return static_cast<pid_t>(value);
}

// What is found under a lock file's name.
struct LockRead {
  bool exists;
  LockHolder holder;  // its pid, whether alive or not, or the type of what is no regular file
  dev_t device;       // the file that was read, so that only that one is removed
  ino_t inode;
};

// Reads the lock file without following a link and without opening what is
// no regular file: a named pipe or a device planted in the world-writable
// directory is never opened (opening some devices has effects of their own).
LockRead ReadLock(const char* path) {
  LockRead found{};
  struct stat info;
  if (lstat(path, &info) != 0)
    return found;
  found.exists = true;
  if (!S_ISREG(info.st_mode)) {
    found.holder.notFile = info.st_mode & S_IFMT;
    return found;
  }
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Replaced by a link since the look, or gone.
    found.exists = errno != ENOENT;
    if (errno == ELOOP)
      found.holder.notFile = S_IFLNK;
    return found;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    found.holder.notFile = S_ISREG(info.st_mode) ? 0 : info.st_mode & S_IFMT;
    close(fd);
    return found;
  }
  found.device = info.st_dev;
  found.inode = info.st_ino;
  char bytes[32];
  const ssize_t length = ReadOnce(fd, bytes, sizeof bytes);
  close(fd);
  found.holder.pid = length > 0 ? ParseHolder(bytes, length) : 0;
  return found;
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

// Whether a lock file that was found holds the device for another process.
bool Holds(const LockRead& found) {
  return found.holder.notFile != 0 || (found.holder.pid != getpid() && Alive(found.holder.pid));
}

// The holder of the lock file for one name of the device below root.
bool HolderUnder(const char* root, const char* path, char* lockFile, size_t size,
                 LockHolder* holder) {
  for (const char* directory : UUCP_LOCK_DIRECTORIES) {
    char lockDirectory[PATH_MAX];
    std::snprintf(lockDirectory, sizeof lockDirectory, "%s%s", root, directory);
    LockPath(lockDirectory, path, lockFile, size);
    const LockRead found = ReadLock(lockFile);
    if (found.exists && Holds(found)) {
      *holder = found.holder;
      return true;
    }
  }
  return false;
}

// Removes the stale lock file that was read, and not one that took its place since.
void RemoveStale(const char* lockFile, const LockRead& found) {
  struct stat info;
  if (lstat(lockFile, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == found.device &&
      info.st_ino == found.inode)
    unlink(lockFile);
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
bool LockFileHolder(const char* root, const char* device, char* lockFile, size_t size,
                    LockHolder* holder) {
  if (HolderUnder(root, device, lockFile, size, holder))
    return true;
  char real[PATH_MAX];
  if (realpath(device, real) == nullptr || std::strcmp(real, device) == 0)
    return false;
  return HolderUnder(root, real, lockFile, size, holder);
}

// The lock goes under the device's own name, as other programs find it.
LockTaken TakeLockFile(const char* device, char* lockFile, size_t size, LockHolder* holder) {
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
      const LockRead found = ReadLock(lockFile);
      if (found.exists && Holds(found)) {
        *holder = found.holder;
        return LockTaken::kHeld;
      }
      RemoveStale(lockFile, found);
    }
  }
  lockFile[0] = '\0';
  return LockTaken::kNoWriting;
}

void LockHolderState(const LockHolder& holder, const char* lockFile, DeviceState* state) {
  *state = DeviceState{};
  state->kind = DEVICE_LOCK_FILE;
  state->holder = holder.pid;
  state->fileType = holder.notFile;
  std::snprintf(state->lockFile, sizeof state->lockFile, "%s", lockFile);
}

void ReleaseLockFile(const char* lockFile) {
  if (lockFile[0] != '\0' && getpid() == static_cast<pid_t>(lockOwner))
    unlink(lockFile);
}
