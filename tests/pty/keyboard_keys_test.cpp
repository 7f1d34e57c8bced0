// Keys typed on a real terminal arrive as PC key codes, and the terminal's
// settings are as they were once the keys are read.
#include <csignal>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <vector>

#include <gtest/gtest.h>

#include "console_probe_session.h"

namespace {

// Types bytes at a probe child on a pseudo-terminal and compares the key codes it prints, and the
// terminal settings it leaves, with what is expected. Each test hands PtyProbe a string of
// one-letter operations that run in order, waits for raw mode, types, and lets Finish collect the
// output and the way the child ended. LinesStartingWith then picks the result lines by their
// prefix. The settings found at the start are kept in the probe's initial member, and
// ExpectSameSettings holds the final ones against them.
void ExpectSameSettings(const struct termios& now, const struct termios& before) {
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

struct KeyCase {
  const char* name;
  const char* typed;
  // One entry per 'g' operation. An extended key takes two reads but prints on one line, so a left
  // arrow is the single entry "key 0 75".
  std::vector<std::string> codes;
};

const KeyCase kKeys[] = {
    {"Letter", "a", {"key 97"}},
    {"Enter", "\r", {"key 13"}},
    {"CtrlJ", "\n", {"key 10"}},
    {"Delete127", "\x7f", {"key 8"}},
    {"CtrlH", "\b", {"key 8"}},
    {"LoneEscape", "\x1b", {"key 27"}},
    {"EscapeThenLetter", "\x1bx", {"key 27", "key 120"}},
    {"LeftArrow", "\x1b[D", {"key 0 75"}},
    {"RightArrow", "\x1b[C", {"key 0 77"}},
    {"UpArrowApplication", "\x1bOA", {"key 0 72"}},
    {"DownArrow", "\x1b[B", {"key 0 80"}},
    {"CtrlRight", "\x1b[1;5C", {"key 0 77"}},
    {"Home", "\x1b[H", {"key 0 71"}},
    {"EndVt220", "\x1b[4~", {"key 0 79"}},
    {"F1", "\x1bOP", {"key 0 59"}},
    {"F1LinuxConsole", "\x1b[[A", {"key 0 59"}},
    {"F5", "\x1b[15~", {"key 0 63"}},
    {"F10", "\x1b[21~", {"key 0 68"}},
    {"Insert", "\x1b[2~", {"key 0 82"}},
    {"DeleteKey", "\x1b[3~", {"key 0 83"}},
    {"PageUp", "\x1b[5~", {"key 0 73"}},
    {"PageDown", "\x1b[6~", {"key 0 81"}},
    {"UnknownSequenceThenLetter", "\x1b[99~z", {"key 0 0", "key 122"}},
};

void PrintTo(const KeyCase& row, std::ostream* out) {
  *out << row.name;
}

class KeyboardKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardKeysTest, ArriveAsCodes) {
  const KeyCase& key = GetParam();
  PtyProbe probe({"keys", std::string(key.codes.size(), 'g')});
  // Under the usual line settings the terminal would itself act on some of these bytes, erasing at
  // 0x7f or turning CR into LF, so nothing is typed before raw mode.
  ASSERT_TRUE(probe.WaitForRawMode());
  probe.Type(key.typed);
  ProcessEnd end = probe.Finish();
  EXPECT_EQ(LinesStartingWith(end.out, "key"), key.codes);
  ExpectSameSettings(probe.Settings(), probe.initial);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardKeysTest, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardTerminalTest, DiscardDropsWhatWasTypedAhead) {
  PtyProbe probe({"keys", "wdg"});
  // The line end makes the text readable while the terminal still works in lines, which is what
  // lets the probe's 'w' return before 'd' discards it.
  probe.Type("zz\n");
  ASSERT_TRUE(probe.WaitForRawMode());
  probe.Type("a");
  ProcessEnd end = probe.Finish();
  EXPECT_EQ(LinesStartingWith(end.out, "key"), std::vector<std::string>{"key 97"});
}

TEST(KeyboardTerminalTest, InterruptWhileReadingEndsWithSettingsRestored) {
  PtyProbe probe({"keys", "g"});
  ASSERT_TRUE(probe.WaitForRawMode());
  probe.Type("\x03");
  ProcessEnd end = probe.Finish();
  // The child must die of the signal itself, not exit normally, and still have put the settings
  // back first.
  ASSERT_EQ(end.signal, SIGINT);
  ExpectSameSettings(probe.Settings(), probe.initial);
}

TEST(KeyboardTerminalTest, InterruptWithBreakHandlerGoesOn) {
  // 'b' runs before 'g', so the handler is in place when the key is awaited. The one 'g' must skip
  // the interrupt and return the 'a', and 'c' then prints the count.
  PtyProbe probe({"keys", "bgc"});
  ASSERT_TRUE(probe.WaitForRawMode());
  probe.Type("\x03");
  probe.Type("a");
  ProcessEnd end = probe.Finish();
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(LinesStartingWith(end.out, "key"), std::vector<std::string>{"key 97"});
  EXPECT_EQ(LinesStartingWith(end.out, "breaks"), std::vector<std::string>{"breaks 1"});
  ExpectSameSettings(probe.Settings(), probe.initial);
}

}  // namespace
