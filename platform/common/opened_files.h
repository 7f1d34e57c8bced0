// The files the program holds open, each with the identity it had when it was
// checked: device, inode, size and modification time. The update file that
// passed the access test stays open for the whole run, so that its header and
// its image are read from that one open and not found by name again.
#ifndef QUENDRIX_COMMON_OPENED_FILES_H
#define QUENDRIX_COMMON_OPENED_FILES_H

#include <sys/stat.h>

// Keeps fd, which passed the access test under name, in place of an earlier
// one; false when its number does not fit a handle.
bool KeepCheckedFile(int fd, const char* name, const struct stat& facts);
// The kept file's descriptor, rewound to its start, when name is the name it
// passed under; -1 otherwise.
int CheckedFileReopened(const char* name);

void RememberOpened(int fd, const char* name, const struct stat& facts);
// Whether the caller closes fd now; the kept file stays open.
bool ForgetOpened(int fd);

// Whether both the open file and what its name leads to now are the file as
// it was checked.
bool OpenedUnchanged(int fd);
// The facts of fd as they were checked; false for a descriptor not held here.
bool OpenedFacts(int fd, struct stat* facts);

#endif
