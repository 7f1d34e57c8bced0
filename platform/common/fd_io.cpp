#include "fd_io.h"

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

ssize_t ReadOnce(int fd, void* buffer, size_t size) {
  ssize_t got;
  do {
    got = read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}
