// Whether a device can be had for an update, found out without disturbing it:
// no setting changes, a lock taken only to be given back at once.
#ifndef QUENDRIX_QXINFO_DEVICE_HOLDER_H
#define QUENDRIX_QXINFO_DEVICE_HOLDER_H

#include <string>

enum class Holding {
  kFree,
  kMissing,    // nothing by that name
  kNotSerial,  // not a terminal device: a file, a directory, /dev/null
  kNoAccess,   // this user may not open it for reading and writing
  kLocked,     // another process holds a lock on it (flock)
  kExclusive,  // another process opened it for exclusive use (TIOCEXCL)
  kLockFile,   // a UUCP lock file names a process that is alive
  kFailed,     // the device refused to open for another reason
};

struct HolderReport {
  Holding holding = Holding::kFree;
  std::string detail;  // the system's reason, the group or the lock file
};

// The lock files live in lockDirectory (/var/lock on a plain system).
HolderReport WhoHolds(const std::string& device, const std::string& lockDirectory);

// One line that says it, with a next step where there is one; the caller
// shows it inert, since it holds names from outside.
std::string DescribeHolding(const HolderReport& report, const std::string& device);

#endif
