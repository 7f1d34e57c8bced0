// What a file is, in the words the cause lines use for it.
#ifndef QUENDRIX_COMMON_FILE_KIND_H
#define QUENDRIX_COMMON_FILE_KIND_H

#include <sys/stat.h>
#include <sys/types.h>

// "a regular file", "a directory", "a named pipe", "a character device" and
// so on, for a stat mode.
const char* FileKindName(mode_t mode);

// Why a file that the program writes its records to may not be the one
// with these facts (from lstat or fstat), or null: only a regular file of
// the real user's own. A link planted in a shared directory, a device (the
// serial port itself) or a named pipe nobody reads could otherwise take the
// records.
const char* NotOwnRegularFile(const struct stat& facts);

#endif
