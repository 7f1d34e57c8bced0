#include "unblocked_output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fd_write.h"

namespace {

constexpr size_t kRoom = 8192;

struct Held {
  char bytes[kRoom];
  size_t length = 0;

  void Append(const char* more, size_t count) {
    if (length + count > kRoom)
      return;  // whole texts only: one that does not fit is dropped
    std::memcpy(bytes + length, more, count);
    length += count;
  }
  void Take(size_t count) {
    std::memmove(bytes, bytes + count, length - count);
    length -= count;
  }
};

// One stream: the way to write it without waiting, found at its first frame,
// what waits for it, and what the running frame wrote.
struct Stream {
  int fd;
  bool looked = false;
  bool socket = false;
  int twin = -1;  // a description of its own, without blocking
  Held waiting;
  Held frame;
};

Stream streams[2] = {{STDOUT_FILENO, false, false, -1, {}, {}},
                     {STDERR_FILENO, false, false, -1, {}, {}}};
bool inFrame = false;

Stream& StreamOf(int fd) {
  return streams[fd == STDERR_FILENO ? 1 : 0];
}

// A terminal or a pipe shares its description with the shell and every other
// process on it; non-blocking mode is set on a new one of the same file, so
// that nobody else sees it.
void Look(Stream& s) {
  s.looked = true;
  struct stat facts;
  if (fstat(s.fd, &facts) != 0)
    return;
  s.socket = S_ISSOCK(facts.st_mode);
  if (!S_ISCHR(facts.st_mode) && !S_ISFIFO(facts.st_mode))
    return;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", s.fd);
  s.twin = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Writes what it can at once; the count written.
size_t WriteNow(Stream& s, const char* bytes, size_t count) {
  if (!s.looked)
    Look(s);
  ssize_t written;
  do {
    if (s.socket) {
      written = send(s.fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (s.twin >= 0) {
      written = write(s.twin, bytes, count);
    } else {
      // No description of its own: a pipe's room for PIPE_BUF bytes is what
      // poll promises.
      struct pollfd ready = {s.fd, POLLOUT, 0};
      if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0)
        return 0;
      written = write(s.fd, bytes, count < PIPE_BUF ? count : PIPE_BUF);
    }
  } while (written < 0 && errno == EINTR);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

// True once nothing waits.
bool FlushWaiting(Stream& s) {
  while (s.waiting.length > 0) {
    const size_t written = WriteNow(s, s.waiting.bytes, s.waiting.length);
    if (written == 0)
      return false;
    s.waiting.Take(written);
  }
  return true;
}

void Settle(Stream& s) {
  WriteFully(s.fd, s.waiting.bytes, s.waiting.length);
  s.waiting.length = 0;
}

}  // namespace

void OutputFrameBegin() {
  inFrame = true;
}

void OutputFrameEnd() {
  inFrame = false;
  Stream& out = StreamOf(STDOUT_FILENO);
  if (FlushWaiting(out) && out.frame.length > 0) {
    const size_t written = WriteNow(out, out.frame.bytes, out.frame.length);
    out.waiting.Append(out.frame.bytes + written, out.frame.length - written);
  }
  out.frame.length = 0;
  Stream& error = StreamOf(STDERR_FILENO);
  error.waiting.Append(error.frame.bytes, error.frame.length);
  error.frame.length = 0;
  FlushWaiting(error);
}

void OutputWrite(int fd, const char* bytes, size_t count) {
  if (inFrame) {
    StreamOf(fd).frame.Append(bytes, count);
    return;
  }
  for (Stream& s : streams)
    Settle(s);
  WriteFully(fd, bytes, count);
}
