#include "unblocked_output.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deadline.h"
#include "fd_io.h"

namespace {

constexpr size_t kFrameRoom = 8192;

// What one frame wrote to one stream.
struct Frame {
  char bytes[kFrameRoom];
  size_t length = 0;

  void Append(const char* more, size_t count) {
    if (length + count > kFrameRoom)
      return;  // whole texts only: one that does not fit is dropped
    std::memcpy(bytes + length, more, count);
    length += count;
  }
};

// Standard output and error: the way to write each without waiting, found at
// its first use.
struct Stream {
  int fd;
  bool looked = false;
  bool socket = false;
  int twin = -1;  // a description of its own, without blocking
};

Stream streams[2] = {{STDOUT_FILENO, false, false, -1}, {STDERR_FILENO, false, false, -1}};
Frame frameOut;
Frame frameError;
bool inFrame = false;
volatile sig_atomic_t unblockedMode = 0;

// The queue: the bytes in the order written, in runs of one descriptor each.
// Room for far more than the program writes while a terminal is held; a
// write that finds no room waits for the terminal instead.
constexpr size_t kQueueRoom = 65536;
constexpr size_t kQueueRuns = 1024;
struct Run {
  int fd;
  size_t length;
};
char queued[kQueueRoom];
Run runs[kQueueRuns];
volatile sig_atomic_t queuedLength = 0;
volatile sig_atomic_t runCount = 0;

Stream* StreamOf(int fd) {
  if (fd == STDOUT_FILENO)
    return &streams[0];
  return fd == STDERR_FILENO ? &streams[1] : nullptr;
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

// Writes what it can at once: the count written, or -1 when the descriptor
// failed for good (a terminal hung up), so that what waits for it is dropped.
ssize_t WriteNow(int fd, const char* bytes, size_t count) {
  Stream* s = StreamOf(fd);
  if (s != nullptr && !s->looked)
    Look(*s);
  ssize_t written;
  do {
    if (s == nullptr) {
      written = write(fd, bytes, count);
    } else if (s->socket) {
      written = send(s->fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (s->twin >= 0) {
      written = write(s->twin, bytes, count);
    } else {
      // No description of its own: a pipe's room for PIPE_BUF bytes is what
      // poll promises.
      struct pollfd ready = {s->fd, POLLOUT, 0};
      if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0)
        return 0;
      written = write(s->fd, bytes, count < PIPE_BUF ? count : PIPE_BUF);
    }
  } while (written < 0 && errno == EINTR);
  if (written < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return written;
}

// Writes all of it, waiting for the descriptor as long as it takes.
void WriteWaiting(int fd, const char* bytes, size_t count) {
  if (StreamOf(fd) != nullptr) {
    WriteFully(fd, bytes, count);
    return;
  }
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR)
      continue;
    struct pollfd ready = {fd, POLLOUT, 0};
    if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || poll(&ready, 1, -1) < 0)
      return;
  }
}

// Drops the first count bytes of the queue, of its first run.
void TakeFront(size_t count) {
  const size_t length = static_cast<size_t>(queuedLength);
  std::memmove(queued, queued + count, length - count);
  queuedLength = static_cast<sig_atomic_t>(length - count);
  runs[0].length -= count;
  if (runs[0].length == 0) {
    const size_t left = static_cast<size_t>(runCount) - 1;
    std::memmove(runs, runs + 1, left * sizeof(Run));
    runCount = static_cast<sig_atomic_t>(left);
  }
}

bool Pump();
int WaitingFor();

// False when it does not fit.
bool Enqueue(int fd, const char* bytes, size_t count) {
  if (count == 0)
    return true;
  // Every wait of the program now also waits for the terminal to take it.
  static bool handedOver = false;
  if (!handedOver) {
    SetWaitCompanion(WaitCompanion{Pump, WaitingFor});
    handedOver = true;
  }
  const size_t length = static_cast<size_t>(queuedLength);
  size_t runsUsed = static_cast<size_t>(runCount);
  const bool joins = runsUsed > 0 && runs[runsUsed - 1].fd == fd;
  if (length + count > kQueueRoom || (!joins && runsUsed == kQueueRuns))
    return false;
  std::memcpy(queued + length, bytes, count);
  if (joins) {
    runs[runsUsed - 1].length += count;
  } else {
    runs[runsUsed] = Run{fd, count};
    runCount = static_cast<sig_atomic_t>(++runsUsed);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  queuedLength = static_cast<sig_atomic_t>(length + count);
  return true;
}

// Everything that waits, waiting for the terminal as long as it takes.
void Settle() {
  while (runCount > 0) {
    const Run run = runs[0];
    WriteWaiting(run.fd, queued, run.length);
    TakeFront(run.length);
  }
}

bool QueueEmpty() {
  return runCount == 0;
}

bool Pump() {
  bool took = false;
  while (runCount > 0) {
    const ssize_t written = WriteNow(runs[0].fd, queued, runs[0].length);
    if (written == 0)
      return took;
    TakeFront(written < 0 ? runs[0].length : static_cast<size_t>(written));
    took = true;
  }
  return took;
}

int WaitingFor() {
  if (runCount == 0)
    return -1;
  const Stream* s = StreamOf(runs[0].fd);
  if (s == nullptr)
    return runs[0].fd;
  return s->twin >= 0 ? s->twin : s->fd;
}

}  // namespace

void OutputFrameBegin() {
  inFrame = true;
}

void OutputFrameEnd() {
  inFrame = false;
  Pump();
  if (QueueEmpty() && frameOut.length > 0) {
    const ssize_t written = WriteNow(STDOUT_FILENO, frameOut.bytes, frameOut.length);
    if (written >= 0)
      Enqueue(STDOUT_FILENO, frameOut.bytes + written,
              frameOut.length - static_cast<size_t>(written));
  }
  frameOut.length = 0;
  Enqueue(STDERR_FILENO, frameError.bytes, frameError.length);
  frameError.length = 0;
  Pump();
}

void OutputWrite(int fd, const char* bytes, size_t count) {
  if (count == 0)
    return;
  if (inFrame && fd == STDOUT_FILENO) {
    frameOut.Append(bytes, count);
    return;
  }
  if (inFrame && fd == STDERR_FILENO) {
    frameError.Append(bytes, count);
    return;
  }
  if (unblockedMode != 0 && Enqueue(fd, bytes, count)) {
    Pump();
    return;
  }
  Settle();
  WriteWaiting(fd, bytes, count);
}

void OutputUnblocked(bool unblocked) {
  unblockedMode = unblocked ? 1 : 0;
  if (!unblocked)
    Settle();
}

void OutputEnd() {
  OutputUnblocked(false);
}
