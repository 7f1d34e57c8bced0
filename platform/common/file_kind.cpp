#include "file_kind.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

const char* FileKindName(mode_t mode) {
  if (S_ISREG(mode))
    return "a regular file";
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISFIFO(mode))
    return "a named pipe";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISSOCK(mode))
    return "a socket";
  // Only a mode from lstat() gets here, as stat() follows links.
  if (S_ISLNK(mode))
    return "a symbolic link";
  return "of an unknown kind";
}

const char* NotOwnRegularFile(const struct stat& facts) {
  static char kind[64];
  if (!S_ISREG(facts.st_mode)) {
    std::snprintf(kind, sizeof kind, "%s, not a regular file", FileKindName(facts.st_mode));
    return kind;
  }
  if (facts.st_uid != getuid())
    return "it belongs to another user";
  return nullptr;
}
