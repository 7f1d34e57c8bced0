// Reads and writes that survive signals (and, for writes, short counts); safe
// inside signal handlers.
#ifndef QUENDRIX_COMMON_FD_IO_H
#define QUENDRIX_COMMON_FD_IO_H

#include <cstddef>
#include <sys/types.h>

void WriteFully(int fd, const char* bytes, size_t count);

// One read(2), started again when a signal interrupts it.
ssize_t ReadOnce(int fd, void* buffer, size_t size);

#endif
