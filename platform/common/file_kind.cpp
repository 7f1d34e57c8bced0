/*
 * Turns the type bits of a stat mode into a phrase for messages.
 */
#include "file_kind.h"

#include <sys/stat.h>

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
