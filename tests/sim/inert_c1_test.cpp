// C1 controls from outside text are made inert: the characters U+0080 to
// U+009F in a UTF-8 locale, the bytes 0x80 to 0x9F in any other.
#include <gtest/gtest.h>

#include <string>

#include "inert_text.h"
#include "scoped_setting.h"

namespace {

struct C1Case {
  const char* name;
  const char* locale;  // LC_ALL
  std::string text;
  std::string shown;
};

// The literals are split after \x9B because a hex escape takes in all hex digits that follow, and
// the "2" would become part of it. The same two bytes C2 9B give one "?" under UTF-8, where they
// are one character, but "\xC2?" under POSIX, where each byte is judged alone.
const C1Case kC1[] = {
    {"Utf8CsiCharacter", "C.UTF-8",
     "a\xC2\x9B"
     "2Jb",
     "a?2Jb"},
    {"Utf8EveryC1Character", "en_US.utf8", "\xC2\x80\xC2\x85\xC2\x9F", "???"},
    {"Utf8LettersPass", "de_DE.UTF-8", "\xC3\xA9t\xC3\xA9 \xC4\x80 \xC2\xA0",
     "\xC3\xA9t\xC3\xA9 \xC4\x80 \xC2\xA0"},
    {"Utf8WithModifier", "sr_RS.UTF-8@latin", "x\xC2\x90y", "x?y"},
    {"CLocaleCsiByte", "C",
     "a\x9B"
     "2Jb",
     "a?2Jb"},
    {"Latin1C1Bytes", "de_DE.ISO-8859-1", "\x80\x9F\xA0\xE9", "??\xA0\xE9"},
    {"LocaleWithoutCodeset", "POSIX", "\xC2\x9B", "\xC2?"},
    {"C0AndDelEverywhere", "C.UTF-8", "\x1B[2J\x7F", "?[2J?"},
};

void PrintTo(const C1Case& c, std::ostream* out) {
  *out << c.name;
}

class C1Controls : public ::testing::TestWithParam<C1Case> {};

TEST_P(C1Controls, AreShownInert) {
  const C1Case& c = GetParam();
  // Set before the call and kept to the end of the test, since the result depends on LC_ALL.
  ScopedSetting locale("LC_ALL", c.locale);
  // Larger than the longest text in the table, so no case is cut short.
  char shown[64];
  EXPECT_EQ(std::string(InertText(c.text.c_str(), shown, sizeof shown)), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Locales, C1Controls, ::testing::ValuesIn(kC1),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
