/*
 * Finds out whether a device is free by steps that end at the first finding: its kind, a UUCP lock
 * file, an open, then a flock that is tried and given back. The result is a Holding with a detail
 * whose meaning depends on it. DescribeHolding puts the detail into a sentence chosen by the
 * Holding, so the two must be changed together.
 */
#include "device_holder.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_kind.h"
#include "uucp_lock.h"

namespace {

// A live lock file for the device; a stale one, whose process is gone, does
// not hold anything.
std::string LiveLockFile(const std::string& device, const std::string& lockDirectory) {
  char path[PATH_MAX];
  const pid_t owner = LockFileHolder(lockDirectory.c_str(), device.c_str(), path, sizeof path);
  return owner > 0 ? std::string(path) + " of process " + std::to_string(owner) : "";
}

HolderReport Report(Holding holding, const std::string& detail = "") {
  return HolderReport{holding, detail};
}

HolderReport OpenFailure(int error, const std::string& device) {
  switch (error) {
    case ENOENT:
      return Report(Holding::kMissing, std::strerror(error));
    case EACCES:
    case EPERM: {
      // The group that owns the device is the one the user would have to join. When stat fails or
      // the group id has no name, the detail stays empty.
      struct stat info {};
      const struct group* owner =
          stat(device.c_str(), &info) == 0 ? getgrgid(info.st_gid) : nullptr;
      return Report(Holding::kNoAccess, owner != nullptr ? owner->gr_name : "");
    }
    case EBUSY:
      return Report(Holding::kExclusive);
    default:
      return Report(Holding::kFailed, std::strerror(error));
  }
}

}  // namespace

HolderReport WhoHolds(const std::string& device, const std::string& lockDirectory) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0)
    return Report(Holding::kMissing, std::strerror(errno));
  if (!S_ISCHR(info.st_mode))
    return Report(Holding::kNotSerial, FileKindName(info.st_mode));
  // Asked before the open, so a port that a live lock file claims is not opened at all.
  const std::string lockFile = LiveLockFile(device, lockDirectory);
  if (!lockFile.empty())
    return Report(Holding::kLockFile, lockFile);
  // As the program opens a port: no controlling terminal, and no wait for a
  // carrier. Nothing is set on it.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // errno goes in by value, since OpenFailure calls stat, which may change it.
  if (fd < 0)
    return OpenFailure(errno, device);
  // Stays kFree only when the device is a terminal and the lock was had at once; LOCK_NB turns a
  // held lock into EWOULDBLOCK instead of a wait.
  HolderReport report;
  // A character device such as /dev/null passes the check above but is no terminal.
  if (!isatty(fd))
    report = Report(Holding::kNotSerial, FileKindName(info.st_mode));
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    report = errno == EWOULDBLOCK ? Report(Holding::kLocked)
                                  : Report(Holding::kFailed, std::strerror(errno));
  else
    flock(fd, LOCK_UN);
  close(fd);
  return report;
}

std::string DescribeHolding(const HolderReport& report, const std::string& device) {
  const std::string finder = "; fuser -v " + device + " shows which";
  switch (report.holding) {
    case Holding::kFree:
      return "free";
    case Holding::kMissing:
      return "missing: " + report.detail;
    case Holding::kNotSerial:
      return "not a serial port: " + report.detail;
    case Holding::kNoAccess:
      // Neither case has a group to advise joining: an empty detail is an unknown group, and
      // membership of root is not offered.
      if (report.detail.empty() || report.detail == "root")
        return "no access for you: only root may open it; a udev rule can give it to a group";
      return "no access for you: it belongs to the group " + report.detail + "; sudo usermod -aG " +
             report.detail + " $USER, then log in again";
    case Holding::kLocked:
      return "in use: another process holds a lock on it" + finder;
    case Holding::kExclusive:
      return "in use: another process opened it for exclusive use" + finder;
    case Holding::kLockFile:
      return "in use: lock file " + report.detail;
    case Holding::kFailed:
      return "cannot be opened: " + report.detail;
  }
  // Each Holding returns above; this serves a value outside the enum.
  return "";
}
