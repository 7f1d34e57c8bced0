// Feeds arbitrary fields, starts, digit limits and delimiter sets to the
// number parser: it reads nothing outside the text, its result says exactly
// whether the field is a number that ends where it should, and the value is
// always the low 16 bits of the digits it took.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "parse.h"

namespace {

// The digit's value, or -1; found another way than the parser finds it.
int16_t Digit(char c, bool hexadecimal) {
  static const char kDigits[] = "0123456789abcdefABCDEF";
  const char* at = c != '\0' ? std::strchr(kDigits, c) : nullptr;
  if (at == nullptr)
    return -1;
  const int16_t place = static_cast<int16_t>(at - kDigits);
  const int16_t value = static_cast<int16_t>(place < 16 ? place : place - 6);
  return value < (hexadecimal ? 16 : 10) ? value : -1;
}

void Check(bool holds) {
  if (!holds)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool hexadecimal = input.ConsumeBool();
  const bool withDelimiters = input.ConsumeBool();
  const int16_t maxDigits = input.ConsumeIntegralInRange<int16_t>(-2, 40);
  const std::string delimiters = input.ConsumeRandomLengthString(4);
  const std::string text = input.ConsumeRemainingBytesAsString();
  // Exactly as long as the text up to its first NUL, so that any read past
  // it is caught.
  const size_t length = std::strlen(text.c_str());
  std::vector<char> field(text.c_str(), text.c_str() + length + 1);
  const int16_t start = static_cast<int16_t>(size % (length + 1));
  const char* set = withDelimiters ? delimiters.c_str() : nullptr;

  uint16_t value = 0xA5A5;
  int16_t count = -7;
  const int16_t result =
      ParseDecimal(field.data(), start, maxDigits, hexadecimal ? 1 : 0, &value, &count, set);
  Check(result == 0 || result == 1);
  // The count includes the character that ended the field.
  const int16_t taken = static_cast<int16_t>(count - 1);
  Check(taken >= 0 && taken <= (maxDigits > 0 ? maxDigits : 0));
  Check(static_cast<size_t>(start + taken) <= length);

  uint32_t low = 0;
  uint32_t exact = 0;  // held at 65536 once above the limit
  const uint32_t base = hexadecimal ? 16 : 10;
  for (int16_t i = 0; i < taken; ++i) {
    const char c = field[static_cast<size_t>(start + i)];
    const int16_t digit = Digit(c, hexadecimal);
    Check(digit >= 0 && IsInCharSet(c, set) == 0);
    low = (low * base + static_cast<uint32_t>(digit)) & 0xFFFFu;
    exact = std::min<uint32_t>(exact * base + static_cast<uint32_t>(digit), 65536);
  }
  Check(value == low);

  // A number is one to maxDigits digits, no more than 65535, that end at the
  // end of the text or at a delimiter; the terminator is never one.
  const char stop = field[static_cast<size_t>(start + taken)];
  const bool endsWell = stop == '\0' || IsInCharSet(stop, set) != 0;
  Check(IsInCharSet('\0', set) == 0);
  Check((result == 1) == (taken > 0 && endsWell && exact <= 65535));
  return 0;
}
