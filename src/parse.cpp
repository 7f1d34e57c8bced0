/*
 * Parses one unsigned 16-bit field, decimal or hexadecimal, out of a longer text. ParseDecimal
 * accumulates digits until a NUL, a delimiter or maxDigits stops it, and hands the result to
 * StoreField on success and failure alike.
 */
#include "parse.h"

enum { VALUE_LIMIT = 65535 };

int16_t IsInCharSet(char c, const char* set) {
  if (set == nullptr)
    return 0;
  for (; *set != '\0'; ++set) {
    if (*set == c)
      return 1;
  }
  return 0;
}

// The value of c as a digit of the base, or -1.
static int16_t DigitValue(char c, int16_t hexadecimal) {
  if (c >= '0' && c <= '9')
    return static_cast<int16_t>(c - '0');
  if (hexadecimal && c >= 'a' && c <= 'f')
    return static_cast<int16_t>(c - 'a' + 10);
  if (hexadecimal && c >= 'A' && c <= 'F')
    return static_cast<int16_t>(c - 'A' + 10);
  return -1;
}

// The count is one more than the digits accepted: "12" read from 0 gives 3.
static void StoreField(int32_t position, int16_t start, uint32_t accumulator, uint16_t* value,
                       int16_t* digitCount) {
  if (digitCount != nullptr)
    *digitCount = static_cast<int16_t>(position - start + 1);
  *value = static_cast<uint16_t>(accumulator & 0xFFFFu);
}

int16_t ParseDecimal(const char* text, int16_t start, int16_t maxDigits, int16_t hexadecimal,
                     uint16_t* value, int16_t* digitCount, const char* delimiters) {
  const uint32_t base = hexadecimal ? 16 : 10;
  const int32_t end = static_cast<int32_t>(start) + maxDigits;
  int32_t position = start;
  // Unsigned, so that a caller asking for too many digits wraps instead of
  // overflowing; the low 16 bits stay exact and the flag keeps the limit.
  uint32_t accumulator = 0;
  bool aboveLimit = false;
  while (position < end) {
    char c = text[position];
    if (c == '\0' || IsInCharSet(c, delimiters))
      break;
    int16_t digit = DigitValue(c, hexadecimal);
    if (digit < 0) {
      StoreField(position, start, accumulator, value, digitCount);
      return 0;
    }
    accumulator = accumulator * base + static_cast<uint32_t>(digit);
    // The flag is needed because the stored value is cut to 16 bits: 70000 stores 4464 and returns
    // 0.
    if (accumulator > VALUE_LIMIT)
      aboveLimit = true;
    ++position;
  }
  StoreField(position, start, accumulator, value, digitCount);
  if (position == start)
    return 0;
  // Stopping at maxDigits is valid only where the field ends too: with 5 digits allowed, "123456"
  // fails.
  char after = text[position];
  if (after != '\0' && !IsInCharSet(after, delimiters))
    return 0;
  return aboveLimit ? 0 : 1;
}
