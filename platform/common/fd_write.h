// Writes that survive signals and short counts; safe inside signal handlers.
#ifndef QUENDRIX_COMMON_FD_WRITE_H
#define QUENDRIX_COMMON_FD_WRITE_H

#include <cstddef>

void WriteFully(int fd, const char* bytes, size_t count);

#endif
