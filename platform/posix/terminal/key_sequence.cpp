#include "key_sequence.h"

#include <iterator>

#include "keyboard.h"

namespace {

constexpr size_t kLongest = 12;

struct Code {
  int number;
  int scanCode;
};

// CSI n ~ (VT220 and xterm editing and function keys).
constexpr Code kTildeKeys[] = {
    {1, SCAN_HOME},      {2, SCAN_INSERT}, {3, SCAN_DELETE}, {4, SCAN_END},  {5, SCAN_PAGE_UP},
    {6, SCAN_PAGE_DOWN}, {7, SCAN_HOME},   {8, SCAN_END},    {11, SCAN_F1},  {12, SCAN_F2},
    {13, SCAN_F3},       {14, SCAN_F4},    {15, SCAN_F5},    {17, SCAN_F6},  {18, SCAN_F7},
    {19, SCAN_F8},       {20, SCAN_F9},    {21, SCAN_F10},   {23, SCAN_F11}, {24, SCAN_F12},
};

// The final letter of CSI and SS3 forms; modifiers before it are ignored.
constexpr Code kLetterKeys[] = {
    {'A', SCAN_UP_ARROW},
    {'B', SCAN_DOWN_ARROW},
    {'C', SCAN_RIGHT_ARROW},
    {'D', SCAN_LEFT_ARROW},
    {'E', SCAN_KEYPAD_CENTRE},
    {'H', SCAN_HOME},
    {'F', SCAN_END},
    {'P', SCAN_F1},
    {'Q', SCAN_F2},
    {'R', SCAN_F3},
    {'S', SCAN_F4},
};

int Lookup(const Code* table, size_t size, int number) {
  for (size_t i = 0; i < size; ++i) {
    if (table[i].number == number)
      return table[i].scanCode;
  }
  return 0;
}

SequenceMatch Found(int scanCode) {
  if (scanCode == SCAN_NONE)
    return {SequenceStatus::kUnknown, 0};
  return {SequenceStatus::kKey, scanCode};
}

// After ESC [ or ESC O: parameter bytes, intermediate bytes, a final byte.
SequenceMatch MatchControlSequence(const unsigned char* bytes, size_t count) {
  int firstNumber = 0;
  bool inFirst = true;
  for (size_t i = 1; i < count; ++i) {
    unsigned char c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (inFirst)
        firstNumber = firstNumber * 10 + (c - '0');
    } else if (c >= 0x20 && c <= 0x3f) {
      inFirst = false;
    } else if (c >= 0x40 && c <= 0x7e) {
      if (c == '~' && bytes[0] == '[')
        return Found(Lookup(kTildeKeys, std::size(kTildeKeys), firstNumber));
      return Found(Lookup(kLetterKeys, std::size(kLetterKeys), c));
    } else {
      return {SequenceStatus::kUnknown, 0};
    }
  }
  return {SequenceStatus::kIncomplete, 0};
}

}  // namespace

SequenceMatch MatchKeySequence(const unsigned char* bytes, size_t count) {
  if (count == 0)
    return {SequenceStatus::kIncomplete, 0};
  if (bytes[0] != '[' && bytes[0] != 'O')
    return {SequenceStatus::kNotSequence, 0};
  if (count > kLongest)
    return {SequenceStatus::kUnknown, 0};
  // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
  if (bytes[0] == '[' && count >= 2 && bytes[1] == '[') {
    if (count == 2)
      return {SequenceStatus::kIncomplete, 0};
    bool function = bytes[2] >= 'A' && bytes[2] <= 'E';
    return Found(function ? SCAN_F1 + (bytes[2] - 'A') : SCAN_NONE);
  }
  return MatchControlSequence(bytes, count);
}
