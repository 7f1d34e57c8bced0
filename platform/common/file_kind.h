// What a file is, in the words the cause lines use for it.
#ifndef QUENDRIX_COMMON_FILE_KIND_H
#define QUENDRIX_COMMON_FILE_KIND_H

#include <sys/types.h>

// "a regular file", "a directory", "a named pipe", "a character device" and
// so on, for a stat mode.
const char* FileKindName(mode_t mode);

#endif
