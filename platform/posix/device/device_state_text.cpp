// The words for each finding of the device classifier, with a fix that fits
// it: the one place that says them, for the program and the companion alike.
#include <cstdio>
#include <cstring>

#include "device_state.h"
#include "file_kind.h"
#include "inert_text.h"

namespace {

// A name from the setting, the file system or the system's databases, as the
// sentence shows it.
struct Shown {
  explicit Shown(const char* text) { InertText(text, shown, sizeof shown); }
  char shown[PATH_MAX];
};

void PermissionDenied(const DeviceState& state, const char* device, char* text, size_t size) {
  const Shown group(state.group);
  switch (state.access) {
    case ACCESS_ROOT_ONLY:
    case ACCESS_OWNER_ONLY:
      std::snprintf(text, size,
                    "%s: permission denied; only %s may open it: a udev rule can give your user "
                    "access (see quendrix(1))",
                    device, state.access == ACCESS_ROOT_ONLY ? "root" : "its owner");
      break;
    case ACCESS_JOIN_GROUP:
      std::snprintf(text, size,
                    "%s: permission denied; it is open to the group %s: sudo usermod -aG %s %s, "
                    "then log in again",
                    device, group.shown, group.shown,
                    state.user[0] != '\0' ? Shown(state.user).shown : "$USER");
      break;
    case ACCESS_NEW_SESSION:
      std::snprintf(text, size,
                    "%s: permission denied; %s is in the group %s, but this session started "
                    "before: log in again",
                    device, Shown(state.user).shown, group.shown);
      break;
    case ACCESS_UNKNOWN:
      std::snprintf(text, size, "%s: permission denied; ask for read and write access to it",
                    device);
      break;
  }
}

}  // namespace

const char* DeviceStateText(const DeviceState* state, const char* device, int16_t comNumber,
                            char* text, size_t size) {
  const Shown shown(device);
  const char* name = shown.shown;
  // Where the fix names another device: the setting, or for a device the user
  // named in place of a COM port (comNumber 0), the same place.
  char setting[32] = " instead";
  if (comNumber != 0)
    std::snprintf(setting, sizeof setting, " in QUENDRIX_COM%d", comNumber);
  switch (state->kind) {
    case DEVICE_USABLE:
      if (state->processesHidden)
        std::snprintf(text, size,
                      "%s may be a login's terminal: the processes of other users are hidden "
                      "here (/proc is mounted with hidepid), so that could not be checked",
                      name);
      else
        std::snprintf(text, size, "free");
      break;
    case DEVICE_MISSING:
      std::snprintf(text, size,
                    "%s does not exist; plug in the adapter's cable, or name its device"
                    "%s (ls /dev/serial/by-id)",
                    name, setting);
      break;
    case DEVICE_NO_HARDWARE:
      std::snprintf(text, size,
                    "%s has no serial port behind it; name the adapter's device%s "
                    "(ls /dev/serial/by-id)",
                    name, setting);
      break;
    case DEVICE_NO_PERMISSION:
      PermissionDenied(*state, name, text, size);
      break;
    case DEVICE_LOCK_FILE:
      if (state->fileType != 0) {
        const Shown lockFile(state->lockFile);
        std::snprintf(text, size,
                      "%s is held: its lock file %s is %s, not a regular file; ls -l %s shows "
                      "it; remove it if no program of yours made it",
                      name, lockFile.shown, FileKindName(static_cast<mode_t>(state->fileType)),
                      lockFile.shown);
        break;
      }
      std::snprintf(text, size,
                    "%s is in use: process %ld holds its lock file %s; ps -p %ld shows which "
                    "program",
                    name, state->holder, Shown(state->lockFile).shown, state->holder);
      break;
    case DEVICE_LOCKED:
      std::snprintf(text, size,
                    "%s is in use: another process holds its lock; fuser -v %s shows which", name,
                    name);
      break;
    case DEVICE_EXCLUSIVE:
      std::snprintf(text, size,
                    "%s is in use: another process has it open for itself alone; fuser -v %s "
                    "shows which",
                    name, name);
      break;
    case DEVICE_NOT_SERIAL:
      std::snprintf(text, size, "%s is not a serial port (%s); name the adapter's device%s", name,
                    FileKindName(static_cast<mode_t>(state->fileType)), setting);
      break;
    case DEVICE_CONSOLE:
      std::snprintf(text, size,
                    "%s is the system console, no free port; name the adapter's device%s", name,
                    setting);
      break;
    case DEVICE_LOGIN:
      if (state->processesHidden) {
        std::snprintf(text, size,
                      "%s is a login's terminal, no free port: its group is tty and its mode "
                      "0620, as a login leaves it, and the processes of other users are hidden "
                      "here (/proc is mounted with hidepid); if it is no login, chmod g-w %s lets "
                      "it be taken, or name the adapter's device%s",
                      name, name, setting);
        break;
      }
      std::snprintf(text, size,
                    "%s is a login's terminal, no free port: it is the controlling terminal of "
                    "process %ld (%s); stop the getty or login on it, or name the adapter's "
                    "device%s",
                    name, state->holder, Shown(state->command).shown, setting);
      break;
    case DEVICE_OPEN_FAILED:
      std::snprintf(text, size, "cannot open %s: %s", name, std::strerror(state->error));
      break;
  }
  return text;
}
