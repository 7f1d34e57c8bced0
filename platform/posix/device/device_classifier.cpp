// The steps of the open, each of which can refuse the device with a finding:
// first those that leave it untouched, then those on the open descriptor.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device_open.h"
#include "terminal_users.h"
#include "uucp_lock.h"

namespace {

void Found(DeviceKind kind, DeviceState* state) {
  *state = DeviceState{};
  state->kind = kind;
}

void NotSerial(mode_t type, DeviceState* state) {
  Found(DEVICE_NOT_SERIAL, state);
  state->fileType = type & S_IFMT;
}

bool InGroup(const struct passwd* user, const struct group* group) {
  if (user->pw_gid == group->gr_gid)
    return true;
  for (char* const* member = group->gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, user->pw_name) == 0)
      return true;
  }
  return false;
}

// The way to the device for this user: the group that may open it, or none
// where only root or the owner may. A user whom the system's databases put
// in the group was refused by a session that began before the user joined.
void AccessOf(const char* device, DeviceState* state) {
  struct stat info;
  if (stat(device, &info) != 0)
    return;
  const struct group* owner = getgrgid(info.st_gid);
  const bool groupMayOpen = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (owner == nullptr || info.st_gid == 0 || !groupMayOpen) {
    state->access = info.st_uid == 0 ? ACCESS_ROOT_ONLY : ACCESS_OWNER_ONLY;
    return;
  }
  std::snprintf(state->group, sizeof state->group, "%s", owner->gr_name);
  const struct passwd* user = getpwuid(geteuid());
  if (user != nullptr)
    std::snprintf(state->user, sizeof state->user, "%s", user->pw_name);
  state->access = user != nullptr && InGroup(user, owner) ? ACCESS_NEW_SESSION : ACCESS_JOIN_GROUP;
}

// Whether the terminal serves the system or a login. Where the processes of
// other users are hidden, a terminal set up as a login's counts as one.
bool ServesOthers(const char* root, const struct stat& info, DeviceState* state) {
  if (IsSystemConsole(root, info.st_rdev)) {
    Found(DEVICE_CONSOLE, state);
    return true;
  }
  char command[DEVICE_NAME_SIZE];
  if (const pid_t process = ControllingProcess(info.st_rdev, command, sizeof command)) {
    Found(DEVICE_LOGIN, state);
    state->holder = process;
    std::snprintf(state->command, sizeof state->command, "%s", command);
    return true;
  }
  const bool hidden = ProcessesHidden();
  if (hidden && LooksLikeLoginTerminal(info)) {
    Found(DEVICE_LOGIN, state);
    state->processesHidden = true;
    return true;
  }
  state->processesHidden = hidden;
  return false;
}

// What can be told without opening: whether the path is there, whether it is
// a character device, whether it serves the system or a login, and whether
// another program has taken it by a lock file. Opening a device of another
// kind can have effects of its own (a tape rewinds), so none is opened.
bool MayOpen(const char* device, const char* root, DeviceState* state) {
  struct stat info;
  if (stat(device, &info) != 0) {
    ClassifyError(device, errno, state);
    return false;
  }
  if (!S_ISCHR(info.st_mode)) {
    NotSerial(info.st_mode, state);
    return false;
  }
  if (ServesOthers(root, info, state))
    return false;
  char lockFile[PATH_MAX];
  LockHolder holder{};
  if (LockFileHolder(root, device, lockFile, sizeof lockFile, &holder)) {
    LockHolderState(holder, lockFile, state);
    return false;
  }
  return true;
}

// What the open descriptor tells: whether it is a terminal, and whether it
// can be had for this process alone, which then holds its lock.
bool MayKeep(int fd, const char* device, DeviceState* state) {
  if (!isatty(fd)) {
    NotSerial(S_IFCHR, state);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      Found(DEVICE_LOCKED, state);
    else
      ClassifyError(device, errno, state);
    return false;
  }
  return true;
}

}  // namespace

void ClassifyError(const char* device, int error, DeviceState* state) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      Found(DEVICE_MISSING, state);
      break;
    case ENXIO:
    case ENODEV:
    case EIO:
      Found(DEVICE_NO_HARDWARE, state);
      break;
    case EACCES:
    case EPERM:
      Found(DEVICE_NO_PERMISSION, state);
      AccessOf(device, state);
      break;
    case EBUSY:
      Found(DEVICE_EXCLUSIVE, state);
      break;
    case EISDIR:
      NotSerial(S_IFDIR, state);
      break;
    case ENOTTY:
      NotSerial(S_IFCHR, state);
      break;
    default:
      Found(DEVICE_OPEN_FAILED, state);
      break;
  }
  state->error = error;
}

int OpenSerialDevice(const char* device, const char* root, DeviceState* state) {
  if (!MayOpen(device, root, state))
    return -1;
  const bool processesHidden = state->processesHidden;
  const int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ClassifyError(device, errno, state);
    return -1;
  }
  if (!MayKeep(fd, device, state)) {
    close(fd);
    return -1;
  }
  Found(DEVICE_USABLE, state);
  state->processesHidden = processesHidden;
  return fd;
}

void DeviceClassify(const char* device, const char* root, DeviceState* state) {
  const int fd = OpenSerialDevice(device, root, state);
  if (fd < 0)
    return;
  flock(fd, LOCK_UN);
  close(fd);
}
