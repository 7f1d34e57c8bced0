#include "key_sequence.h"

#include <iterator>

namespace {

// Counted without the Escape; a thirteenth byte gives kUnknown.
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
constexpr Code kLetterKeys[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'E', 76}, {'H', 71},
    {'F', 79}, {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62},
};

int Lookup(const Code* table, size_t size, int number) {
  for (size_t i = 0; i < size; ++i) {
    if (table[i].number == number)
      return table[i].scanCode;
  }
  return 0;
}

SequenceMatch Found(int scanCode) {
  if (scanCode == 0)
    return {SequenceStatus::kUnknown, 0};
  return {SequenceStatus::kKey, scanCode};
}

// After ESC [ or ESC O: parameter bytes, intermediate bytes, a final byte.
SequenceMatch MatchControlSequence(const unsigned char* bytes, size_t count) {
  // For "[15;5~" the number reaches 15, the semicolon closes it so that the modifier 5 is skipped,
  // and the tilde looks up 15, F5. For "[1;5A" the number goes unused and A gives the up arrow.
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
    return Found(function ? 59 + (bytes[2] - 'A') : 0);
  }
  return MatchControlSequence(bytes, count);
}
