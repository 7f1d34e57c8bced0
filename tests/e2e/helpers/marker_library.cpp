// A library that leaves a line in the file QX_MARKER_FILE names whenever
// anything loads it, as a plugin or a module of the caller's choosing would
// run its code.
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void Mark() {
  const char* path = std::getenv("QX_MARKER_FILE");
  if (path == nullptr)
    return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  static const char kLine[] = "loaded\n";
  const ssize_t written = write(fd, kLine, sizeof kLine - 1);
  close(fd);
  static_cast<void>(written);
}

}  // namespace
