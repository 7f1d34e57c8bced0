#include "serial_diagnostic.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "file_kind.h"
#include "inert_text.h"
#include "serial.h"

namespace {

// Names from the setting and the system's databases, as the lines show them.
struct Shown {
  explicit Shown(const char* text) { InertText(text, shown, sizeof shown); }
  char shown[PATH_MAX];
};

void NotSerialPort(int port, const char* device, const char* type) {
  ConsoleReportError(
      "quendrix: %s is not a serial port (%s); name the adapter's device in QUENDRIX_COM%d",
      Shown(device).shown, type, PortComNumber(port));
}

void InUse(const char* device, const char* how) {
  const Shown shown(device);
  ConsoleReportError("quendrix: %s is in use: %s; fuser -v %s shows which", shown.shown, how,
                     shown.shown);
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

// The way to the device for this user: the group that may open it, or a
// udev rule where only root (or the owner) may.
void PermissionDenied(const char* device) {
  const Shown shown(device);
  struct stat info;
  if (stat(device, &info) != 0) {
    ConsoleReportError("quendrix: %s: permission denied; ask for read and write access to it",
                       shown.shown);
    return;
  }
  const struct group* owner = getgrgid(info.st_gid);
  const bool groupMayOpen = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (owner == nullptr || info.st_gid == 0 || !groupMayOpen) {
    ConsoleReportError(
        "quendrix: %s: permission denied; only %s may open it: a udev rule can give your user "
        "access (see quendrix(1))",
        shown.shown, info.st_uid == 0 ? "root" : "its owner");
    return;
  }
  const Shown group(owner->gr_name);
  const struct passwd* user = getpwuid(geteuid());
  if (user == nullptr) {
    ConsoleReportError(
        "quendrix: %s: permission denied; it is open to the group %s: sudo usermod -aG %s $USER, "
        "then log in again",
        shown.shown, group.shown, group.shown);
    return;
  }
  const Shown name(user->pw_name);
  if (InGroup(user, owner)) {
    ConsoleReportError(
        "quendrix: %s: permission denied; %s is in the group %s, but this session started before: "
        "log in again",
        shown.shown, name.shown, group.shown);
    return;
  }
  ConsoleReportError(
      "quendrix: %s: permission denied; it is open to the group %s: sudo usermod -aG %s %s, then "
      "log in again",
      shown.shown, group.shown, group.shown, name.shown);
}

}  // namespace

void ReportOpenFailure(int port, const char* device, int error) {
  ReportPortDevice(static_cast<int16_t>(port));
  const Shown shown(device);
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      ConsoleReportError(
          "quendrix: %s does not exist; plug in the adapter's cable, or name its device in "
          "QUENDRIX_COM%d (ls /dev/serial/by-id)",
          shown.shown, PortComNumber(port));
      break;
    case ENXIO:
    case ENODEV:
    case EIO:
      ConsoleReportError(
          "quendrix: %s has no serial port behind it; name the adapter's device in QUENDRIX_COM%d "
          "(ls /dev/serial/by-id)",
          shown.shown, PortComNumber(port));
      break;
    case EACCES:
    case EPERM:
      PermissionDenied(device);
      break;
    case EBUSY:
      InUse(device, "another process has it open for itself alone");
      break;
    case EISDIR:
      NotSerialPort(port, device, FileKindName(S_IFDIR));
      break;
    case ENOTTY:
      NotSerialPort(port, device, FileKindName(S_IFCHR));
      break;
    default:
      ConsoleReportError("quendrix: cannot open %s: %s", shown.shown, std::strerror(error));
      break;
  }
}

void ReportNotSerialPort(int port, const char* device, mode_t mode) {
  ReportPortDevice(static_cast<int16_t>(port));
  NotSerialPort(port, device, FileKindName(mode));
}

void ReportPortInUse(int port, const char* device, const char* how) {
  ReportPortDevice(static_cast<int16_t>(port));
  InUse(device, how);
}

void ReportLockFileHeld(int port, const char* device, const char* lockFile, pid_t holder) {
  ReportPortDevice(static_cast<int16_t>(port));
  ConsoleReportError(
      "quendrix: %s is in use: process %ld holds its lock file %s; ps -p %ld shows which program",
      Shown(device).shown, static_cast<long>(holder), Shown(lockFile).shown,
      static_cast<long>(holder));
}

void ReportOpenRefused(int port, const char* device, const char* reason) {
  ReportPortDevice(static_cast<int16_t>(port));
  ConsoleReportError("quendrix: cannot open %s: %s", Shown(device).shown, reason);
}
