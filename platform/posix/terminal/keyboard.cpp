// Keys from standard input, as PC key codes.
#include "keyboard.h"

#include <cstdint>
#include <deque>
#include <termios.h>
#include <unistd.h>

#include "key_input.h"
#include "key_sequence.h"
#include "keyboard_wake.h"
#include "terminal.h"
#include "typed_ahead.h"

namespace {

constexpr int kDeleteByte = 0x7f;  // what most terminals send for Backspace
constexpr Duration kSequenceGap = std::chrono::milliseconds(50);
constexpr size_t kSequenceBytes = 16;

// Second codes of keys already half delivered.
std::deque<int16_t> pending;

int16_t TwoCodes(int16_t second) {
  pending.push_back(second);
  return KEY_EXTENDED;
}

// What followed an Escape: a key's sequence, or nothing within the gap.
int16_t EscapeKey() {
  unsigned char bytes[kSequenceBytes];
  size_t count = 0;
  for (;;) {
    int byte = ReadInputByte(kSequenceGap);
    if (byte < 0 && count == 0)
      return KEY_ESCAPE;
    if (byte < 0)
      return TwoCodes(SCAN_NONE);
    bytes[count++] = static_cast<unsigned char>(byte);
    SequenceMatch match = MatchKeySequence(bytes, count);
    switch (match.status) {
      case SequenceStatus::kIncomplete:
        if (count < kSequenceBytes)
          continue;
        return TwoCodes(SCAN_NONE);
      case SequenceStatus::kKey:
        return TwoCodes(static_cast<int16_t>(match.scanCode));
      case SequenceStatus::kUnknown:
        // Still a key press: 0 and a code that stands for no key.
        return TwoCodes(SCAN_NONE);
      case SequenceStatus::kNotSequence:
        UnreadInput(bytes, count);
        return KEY_ESCAPE;
    }
  }
}

int16_t TerminalKey(int byte) {
  switch (byte) {
    case KEY_ESCAPE:
      return EscapeKey();
    case kDeleteByte:
      return KEY_BACKSPACE;
    case 0:  // Ctrl+@
      return TwoCodes(SCAN_CTRL_AT);
    default:
      return static_cast<int16_t>(byte);
  }
}

}  // namespace

int16_t KeyHit() {
  if (!pending.empty())
    return 1;
  TerminalEnter();
  return InputReady() ? 1 : 0;
}

int16_t KeysWaiting() {
  TerminalEnter();
  const size_t waiting = pending.size() + InputWaiting();
  return static_cast<int16_t>(waiting < INT16_MAX ? waiting : INT16_MAX);
}

int16_t GetKey() {
  if (!pending.empty()) {
    int16_t code = pending.front();
    pending.pop_front();
    return code;
  }
  const bool terminal = TerminalOwnsInput();
  int byte = ReadInputByte(kNoInputLimit);
  if (byte == INPUT_END)
    return KEY_ENTER;
  if (terminal)
    return TerminalKey(byte);
  // The line input ends at CR; a line feed would stay in the line.
  if (byte == KEY_LINE_FEED)
    return KEY_ENTER;
  return static_cast<int16_t>(byte);
}

int KeyboardWakeDescriptor() {
  if (!pending.empty())
    return KEYBOARD_KEY_WAITING;
  if (!TerminalOwnsInput())
    return -1;
  const int fd = InputWaitDescriptor();
  return fd == INPUT_AHEAD ? KEYBOARD_KEY_WAITING : fd;
}

void KeyboardWaitEnded(bool readable, bool gone) {
  if (gone)
    InputGone();
  else if (!readable)
    InputSeenEmpty();
}

void DiscardTypedAhead() {
  if (!TerminalOwnsInput())
    return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  DropInputAhead();
  pending.clear();
}
