#include "key_input.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <poll.h>
#include <unistd.h>

#include "timing.h"

namespace {

std::deque<unsigned char> ahead;
bool ended = false;

// Waits up to timeoutMs for standard input; a signal that interrupts the
// wait costs only its own time.
bool WaitReadable(int timeoutMs) {
  int64_t deadline = ClockMs() + timeoutMs;
  for (;;) {
    int remaining = timeoutMs < 0 ? -1 : static_cast<int>(deadline - ClockMs());
    if (timeoutMs >= 0 && remaining < 0)
      remaining = 0;
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    int result = poll(&input, 1, remaining);
    if (result > 0)
      return true;
    if (result == 0)
      return false;
    if (errno != EINTR)
      return true;  // the read that follows reports the failure
  }
}

// One byte from the descriptor once it is readable.
int ReadOne() {
  for (;;) {
    unsigned char byte;
    ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count == 1)
      return byte;
    if (count < 0 && errno == EINTR)
      continue;
    ended = true;
    return INPUT_END;
  }
}

}  // namespace

int ReadInputByte(int timeoutMs) {
  if (!ahead.empty()) {
    int byte = ahead.front();
    ahead.pop_front();
    return byte;
  }
  if (ended)
    return INPUT_END;
  if (!WaitReadable(timeoutMs))
    return INPUT_TIMEOUT;
  return ReadOne();
}

bool InputReady() {
  if (!ahead.empty())
    return true;
  if (ended || !WaitReadable(0))
    return false;
  int byte = ReadOne();
  if (byte == INPUT_END)
    return false;
  ahead.push_back(static_cast<unsigned char>(byte));
  return true;
}

void UnreadInput(const unsigned char* bytes, size_t count) {
  ahead.insert(ahead.begin(), bytes, bytes + count);
}

void DropInputAhead() {
  ahead.clear();
}
