/*
 * Calls write() on the remaining bytes until none are left or an error other than EINTR stops it.
 */
#include "fd_write.h"

#include <cerrno>
#include <unistd.h>

void WriteFully(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}
