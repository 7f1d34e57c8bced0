#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "parse.h"

namespace {

struct FieldCase {
  const char* text;
  int16_t start;
  int16_t maxDigits;
  int16_t hexadecimal;
  const char* delimiters;
  int16_t result;
  uint16_t value;
  int16_t digitCount;
};

const FieldCase kFieldCases[] = {
    // The port option: start 2, one decimal digit, no delimiters.
    {"/C2", 2, 1, 0, nullptr, 1, 2, 2},
    {"/C23", 2, 1, 0, nullptr, 0, 2, 2},
    {"/C", 2, 1, 0, nullptr, 0, 0, 1},
    {"/Cx", 2, 1, 0, nullptr, 0, 0, 1},
    {"xx42", 2, 2, 0, nullptr, 1, 42, 3},
    // An empty field, or one that begins with a delimiter.
    {"", 0, 5, 0, "H", 0, 0, 1},
    {"H12", 0, 5, 0, "H", 0, 0, 1},
    {"H", 0, 5, 1, "H", 0, 0, 1},
    {"12", 0, 0, 0, nullptr, 0, 0, 1},
    // Header values: up to 5 digits, delimiter set "H".
    {"FFFFH", 0, 5, 1, "H", 1, 65535, 5},
    {"ffffH", 0, 5, 1, "H", 1, 65535, 5},
    {"aF", 0, 5, 1, "H", 1, 175, 3},
    {"10000H", 0, 5, 1, "H", 0, 0, 6},
    {"65535", 0, 5, 0, "H", 1, 65535, 6},
    {"65536", 0, 5, 0, "H", 0, 0, 6},
    {"99999", 0, 5, 0, "H", 0, 34463, 6},
    {"123456", 0, 5, 0, "H", 0, 12345, 6},
    {"1fh", 0, 5, 0, "H", 0, 1, 2},
    {"AB", 0, 5, 0, "H", 0, 0, 1},
    {"12H3", 0, 5, 0, "H", 1, 12, 3},
    {"9x", 0, 5, 0, "H", 0, 9, 2},
    // A delimiter ends the field even where it would be a digit.
    {"12345", 0, 5, 0, "3", 1, 12, 3},
    {"1A2", 0, 5, 1, "A", 1, 1, 2},
    // An empty set holds no character.
    {"12H", 0, 5, 0, "", 0, 12, 3},
    {"12", 0, 5, 0, "", 1, 12, 3},
};

void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << '"' << c.text << "\" start " << c.start << " max " << c.maxDigits << " hex "
       << c.hexadecimal << " delimiters " << (c.delimiters ? c.delimiters : "(absent)");
}

// The row's place in the table and the letters and digits of its text.
std::string FieldName(const testing::TestParamInfo<FieldCase>& info) {
  std::string name = "Row" + std::to_string(info.index) + "_";
  for (const char* c = info.param.text; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
  }
  return name;
}

class ParseDecimalField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ParseDecimalField, GivesItsResultValueAndCount) {
  const FieldCase& c = GetParam();
  uint16_t value = 0xBEEF;
  int16_t digitCount = -7;
  EXPECT_EQ(
      ParseDecimal(c.text, c.start, c.maxDigits, c.hexadecimal, &value, &digitCount, c.delimiters),
      c.result);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(digitCount, c.digitCount);
}

INSTANTIATE_TEST_SUITE_P(Fields, ParseDecimalField, ::testing::ValuesIn(kFieldCases), FieldName);

TEST(ParseDecimal, DigitCountIsOptional) {
  uint16_t value = 0;
  EXPECT_EQ(ParseDecimal("31H", 0, 5, 1, &value, nullptr, "H"), 1);
  EXPECT_EQ(value, 0x31);
}

struct MemberCase {
  char c;
  const char* set;
  int16_t member;
};

const MemberCase kMemberCases[] = {
    {'b', "abc", 1}, {'d', "abc", 0}, {'H', nullptr, 0}, {'H', "", 0}, {'\0', "H", 0},
};

TEST(IsInCharSet, MembersOfTheSet) {
  for (const MemberCase& c : kMemberCases) {
    SCOPED_TRACE(testing::Message()
                 << "char " << int(c.c) << " set " << (c.set ? c.set : "(absent)"));
    EXPECT_EQ(IsInCharSet(c.c, c.set), c.member);
  }
}

}  // namespace
