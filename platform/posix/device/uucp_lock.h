// UUCP lock files: the convention by which serial programs mark a device as
// theirs, a file LCK..NAME in the system's lock directory that holds the
// owner's process id.
#ifndef QUENDRIX_POSIX_UUCP_LOCK_H
#define QUENDRIX_POSIX_UUCP_LOCK_H

#include <cstddef>
#include <sys/types.h>

// Where the lock files are below a system root ("" for this system), in the
// order they are tried: /var/lock, and /run/lock where the system has no
// /var/lock or it cannot be written.
constexpr const char* UUCP_LOCK_DIRECTORIES[] = {"/var/lock", "/run/lock"};

// The process that holds a live lock file below root for the device, with
// the file's path in lockFile (size bytes); 0 when there is none. A lock
// whose process has ended is stale and does not count, nor does one of this
// process.
pid_t LockFileHolder(const char* root, const char* device, char* lockFile, size_t size);

enum class LockTaken {
  kTaken,     // lockFile is this process's
  kHeld,      // a live process holds lockFile: *holder
  kNoWriting  // no lock directory takes a file: the device goes without one
};

// Creates the lock file for the device, holding this process's id as ten
// characters and a line end, mode 0644, in the first lock directory of this
// system that takes it; a stale one is removed first.
LockTaken TakeLockFile(const char* device, char* lockFile, size_t size, pid_t* holder);

// Removes a lock file that TakeLockFile made. Async-signal-safe.
void ReleaseLockFile(const char* lockFile);

#endif
