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

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* KindName(mode_t mode) {
  if (S_ISREG(mode))
    return "a regular file";
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISBLK(mode))
    return "a block device";
  return "a device that is not a terminal";
}

// The process a lock file names: its number in ASCII (HDB style, usually
// padded to ten characters), or as a binary int in the old style; 0 when it
// names none.
pid_t LockOwner(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char bytes[32] = {};
  in.read(bytes, sizeof bytes - 1);
  const std::streamsize got = in.gcount();
  const char* text = bytes;
  while (*text == ' ')
    ++text;
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end != text && number > 0 && number <= INT_MAX)
    return static_cast<pid_t>(number);
  if (got == sizeof(int32_t)) {
    int32_t binary = 0;
    std::memcpy(&binary, bytes, sizeof binary);
    return binary > 0 ? static_cast<pid_t>(binary) : 0;
  }
  return 0;
}

bool Alive(pid_t pid) {
  return kill(pid, 0) == 0 || errno == EPERM;
}

// A live lock file under the device's name as given or as its link resolves;
// a stale one, whose process is gone, does not hold anything.
std::string LiveLockFile(const std::string& device, const std::string& lockDirectory) {
  std::vector<std::string> names = {BaseName(device)};
  char resolved[PATH_MAX];
  if (realpath(device.c_str(), resolved) != nullptr && BaseName(resolved) != names[0])
    names.push_back(BaseName(resolved));
  for (const std::string& name : names) {
    const std::string path = lockDirectory + "/LCK.." + name;
    const pid_t owner = LockOwner(path);
    if (owner > 0 && Alive(owner))
      return path + " of process " + std::to_string(owner);
  }
  return "";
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
    return Report(Holding::kNotSerial, KindName(info.st_mode));
  const std::string lockFile = LiveLockFile(device, lockDirectory);
  if (!lockFile.empty())
    return Report(Holding::kLockFile, lockFile);
  // As the program opens a port: no controlling terminal, and no wait for a
  // carrier. Nothing is set on it.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return OpenFailure(errno, device);
  HolderReport report;
  if (!isatty(fd))
    report = Report(Holding::kNotSerial, KindName(info.st_mode));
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
  return "";
}
