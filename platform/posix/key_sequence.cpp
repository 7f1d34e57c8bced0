#include "key_sequence.h"

namespace {

constexpr size_t kLongest = 12;

struct Code {
  int number;
  int scanCode;
};

// CSI n ~ (VT220 and xterm editing and function keys).
constexpr Code kTildeKeys[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},   {7, 71},
    {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63},  {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

// The final letter of CSI and SS3 forms; modifiers before it are ignored.
int LetterKey(unsigned char final) {
  switch (final) {
    case 'A':
      return 72;
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'E':
      return 76;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
      return 59;
    case 'Q':
      return 60;
    case 'R':
      return 61;
    case 'S':
      return 62;
    default:
      return 0;
  }
}

SequenceMatch Found(int scanCode) {
  if (scanCode == 0)
    return {SequenceStatus::kUnknown, 0};
  return {SequenceStatus::kKey, scanCode};
}

int TildeKey(int number) {
  for (const Code& code : kTildeKeys) {
    if (code.number == number)
      return code.scanCode;
  }
  return 0;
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
      return Found(c == '~' && bytes[0] == '[' ? TildeKey(firstNumber) : LetterKey(c));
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
    return Found(function ? 59 + (bytes[2] - 'A') : 0);
  }
  return MatchControlSequence(bytes, count);
}
