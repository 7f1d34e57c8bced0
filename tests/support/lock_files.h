// UUCP lock files as serial programs write them, for the tests that place
// them and look for them.
#ifndef QUENDRIX_TESTS_LOCK_FILES_H
#define QUENDRIX_TESTS_LOCK_FILES_H

#include <string>

// The lock file's name for a device: its path below /dev with '/' as '_'.
std::string LockFileName(const std::string& device);
// Its path in the system's lock directory.
std::string LockFilePath(const std::string& device);
// The process id as ten characters and a line end.
std::string LockFileText(long pid);
// The process id as the binary int that older programs write.
std::string LockFileBinary(long pid);
// A process number no process can have: they stay below the system's limit.
long UnusedProcessNumber();

#endif
