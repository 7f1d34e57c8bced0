// UUCP lock files: the convention by which serial programs mark a device as
// theirs, a file LCK..NAME in /var/lock that holds the owner's process id.
#ifndef QUENDRIX_POSIX_UUCP_LOCK_H
#define QUENDRIX_POSIX_UUCP_LOCK_H

#include <cstddef>
#include <sys/types.h>

// Where the lock files are on a plain system.
constexpr char UUCP_LOCK_DIRECTORY[] = "/var/lock";

// The process that holds a live lock file in lockDirectory for the device,
// with the file's path in lockFile (size bytes); 0 when there is none. A lock
// whose process has ended is stale and does not count, nor does one of this
// process.
pid_t LockFileHolder(const char* lockDirectory, const char* device, char* lockFile, size_t size);

#endif
