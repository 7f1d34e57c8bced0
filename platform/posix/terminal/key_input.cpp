#include "key_input.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "deadline.h"
#include "monotonic.h"

namespace {

std::deque<unsigned char> ahead;
bool ended = false;
// When a wait last saw the descriptor empty; it holds for what follows at once.
MonotonicTime seenEmptyAt{};
constexpr Duration kSeenEmptyHolds = std::chrono::milliseconds(1);

// A signal that interrupts the wait costs only its own time.
bool WaitReadable(Duration limit) {
  const Deadline deadline(limit);
  // A failed wait is left to the read that follows, which reports it.
  return PollUntil(STDIN_FILENO, POLLIN, deadline) != 0;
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

int ReadInputByte(Duration limit) {
  if (!ahead.empty()) {
    int byte = ahead.front();
    ahead.pop_front();
    return byte;
  }
  if (ended)
    return INPUT_END;
  if (!WaitReadable(limit))
    return INPUT_TIMEOUT;
  return ReadOne();
}

bool InputReady() {
  if (!ahead.empty())
    return true;
  if (ended || !WaitReadable(Duration::zero()))
    return false;
  int byte = ReadOne();
  if (byte == INPUT_END)
    return false;
  ahead.push_back(static_cast<unsigned char>(byte));
  return true;
}

size_t InputWaiting() {
  const bool seenEmpty = MonotonicClock::now() - seenEmptyAt < kSeenEmptyHolds;
  seenEmptyAt = MonotonicTime{};
  if (ended || seenEmpty)
    return ahead.size();
  int held = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &held) != 0 || held < 0)
    held = 0;
  return ahead.size() + static_cast<size_t>(held);
}

int InputWaitDescriptor() {
  if (!ahead.empty())
    return INPUT_AHEAD;
  return ended ? -1 : STDIN_FILENO;
}

void InputSeenEmpty() {
  seenEmptyAt = MonotonicClock::now();
}

void InputGone() {
  ended = true;
}

void UnreadInput(const unsigned char* bytes, size_t count) {
  ahead.insert(ahead.begin(), bytes, bytes + count);
}

void DropInputAhead() {
  ahead.clear();
}
