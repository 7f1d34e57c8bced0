// UUCP lock files: the convention by which serial programs mark a device as
// theirs, a file LCK..NAME in the system's lock directory that holds the
// owner's process id.
#ifndef QUENDRIX_POSIX_UUCP_LOCK_H
#define QUENDRIX_POSIX_UUCP_LOCK_H

#include <cstddef>
#include <sys/types.h>

#include "device_state.h"

// Where the lock files are below a system root ("" for this system), in the
// order they are tried: /var/lock, and /run/lock where the system has no
// /var/lock or it cannot be written.
constexpr const char* UUCP_LOCK_DIRECTORIES[] = {"/var/lock", "/run/lock"};

// Who holds a device by its lock file: a live process, or a file in the
// lock's place that is no regular file (a link, a named pipe, a device, a
// directory), which is never opened and never removed.
struct LockHolder {
  pid_t pid;       // the live process, 0 for none
  mode_t notFile;  // the file type (S_IFMT bits) of a lock file that is no regular file, else 0
};

// The holder of a lock file below root for the device, with the file's path
// in lockFile (size bytes); true when there is one. A lock whose process has
// ended is stale and does not count, nor does one of this process.
bool LockFileHolder(const char* root, const char* device, char* lockFile, size_t size,
                    LockHolder* holder);

enum class LockTaken {
  kTaken,     // lockFile is this process's
  kHeld,      // lockFile is held: *holder
  kNoWriting  // no lock directory takes a file: the device goes without one
};

// Creates the lock file for the device, holding this process's id as ten
// characters and a line end, mode 0644, in the first lock directory of this
// system that takes it; a stale one is removed first.
LockTaken TakeLockFile(const char* device, char* lockFile, size_t size, LockHolder* holder);

// The finding of a held lock file, for the cause.
void LockHolderState(const LockHolder& holder, const char* lockFile, DeviceState* state);

// Removes a lock file that TakeLockFile made. Async-signal-safe.
void ReleaseLockFile(const char* lockFile);

#endif
