// Keys from standard input, as PC key codes.
#include "keyboard.h"

#include <cstdint>
#include <deque>
#include <termios.h>
#include <unistd.h>

#include "key_input.h"
#include "key_sequence.h"
#include "terminal.h"
#include "typed_ahead.h"

namespace {

constexpr int16_t kEnter = 13;
constexpr int16_t kEscape = 27;
constexpr int16_t kBackspace = 8;
constexpr int kSequenceGapMs = 50;
constexpr size_t kSequenceBytes = 16;

// Second codes of keys already half delivered.
std::deque<int16_t> pending;

int16_t TwoCodes(int16_t second) {
  pending.push_back(second);
  return 0;
}

// What followed an Escape: a key's sequence, or nothing within the gap.
int16_t EscapeKey() {
  unsigned char bytes[kSequenceBytes];
  size_t count = 0;
  for (;;) {
    int byte = ReadInputByte(kSequenceGapMs);
    if (byte < 0)
      return count == 0 ? kEscape : TwoCodes(0);
    bytes[count++] = static_cast<unsigned char>(byte);
    SequenceMatch match = MatchKeySequence(bytes, count);
    switch (match.status) {
      case SequenceStatus::kIncomplete:
        if (count < kSequenceBytes)
          continue;
        return TwoCodes(0);
      case SequenceStatus::kKey:
        return TwoCodes(static_cast<int16_t>(match.scanCode));
      case SequenceStatus::kUnknown:
        // Still a key press: 0 and a code that stands for no key.
        return TwoCodes(0);
      case SequenceStatus::kNotSequence:
        UnreadInput(bytes, count);
        return kEscape;
    }
  }
}

int16_t TerminalKey(int byte) {
  switch (byte) {
    case 0x1b:
      return EscapeKey();
    case 0x7f:
      return kBackspace;
    case 0:
      return TwoCodes(3);  // Ctrl+@ as the PC keyboard reports it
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
  int byte = ReadInputByte(-1);
  if (byte == INPUT_END)
    return kEnter;
  if (terminal)
    return TerminalKey(byte);
  // The line input ends at CR; a line feed would stay in the line.
  return byte == '\n' ? kEnter : static_cast<int16_t>(byte);
}

void DiscardTypedAhead() {
  if (!TerminalOwnsInput())
    return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  DropInputAhead();
  pending.clear();
}
