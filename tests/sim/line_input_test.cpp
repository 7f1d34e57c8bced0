/*
 * Feeds keys to ReadString and Prompt on the simulator's virtual clock and checks the line or
 * answer returned, the echo and, for ReadString, how many keys were taken. The cases sit in
 * tables, and each starts with a reset, after which its keys are queued. The time of a key
 * matters: what is typed before reading begins is discarded, so a key meant as an answer must not
 * be due earlier than that.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keyboard.h"
#include "message.h"
#include "sim.h"
#include "timing.h"

namespace {

using std::string;

// Goes through char, which may be signed, so a byte from 0x80 up could turn negative; the table
// gives 0xe9 as a number for that reason.
std::vector<int> Text(const string& text) {
  return std::vector<int>(text.begin(), text.end());
}

std::vector<int> Join(std::vector<std::vector<int>> parts) {
  std::vector<int> keys;
  for (const std::vector<int>& part : parts)
    keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// The keysRead field counts codes, so an extended key counts as two.
struct LineCase {
  const char* what;
  std::vector<int> keys;
  string line;
  string echo;
  int keysRead;
};

// Must stand before kLines, which uses it while being initialized.
const string k79(79, 'k');

// The limit is on the characters held, not on the keys typed. In the case with the erasure, 78
// letters less one leave 77, and "m" and "n" bring them to 79, which ends the input after 78 + 1 +
// 2 = 81 keys with "z" unread. After KEY_EXTENDED the next code belongs to the same key, so an
// Enter or backspace code there neither ends nor erases anything.
const LineCase kLines[] = {
    {"Enter alone", {KEY_ENTER}, "", "\r\n", 1},
    {"a word", Text("yes\r"), "yes", "yes\r\n", 4},
    {"Esc keeps what was typed", {'y', KEY_ESCAPE, 'n', KEY_ENTER}, "y", "y", 2},
    {"Esc alone", {KEY_ESCAPE}, "", "", 1},
    {"erase", {'x', KEY_BACKSPACE, 'y', KEY_ENTER}, "y", "x\b \by\r\n", 4},
    {"left arrow erases",
     {'x', KEY_EXTENDED, SCAN_LEFT_ARROW, 'y', KEY_ENTER},
     "y",
     "x\b \by\r\n",
     5},
    {"erasing an empty line",
     {KEY_BACKSPACE, KEY_EXTENDED, SCAN_LEFT_ARROW, 'a', KEY_ENTER},
     "a",
     "a\r\n",
     5},
    {"function and cursor keys",
     {KEY_EXTENDED, SCAN_F1, 'a', KEY_EXTENDED, SCAN_UP_ARROW, KEY_EXTENDED, KEY_ENTER,
      KEY_EXTENDED, KEY_BACKSPACE, 'b', KEY_ENTER},
     "ab",
     "ab\r\n",
     11},
    {"line feed ends and is kept", {'a', KEY_LINE_FEED, 'b'}, "a\n", "a\n", 2},
    {"line feed first", {KEY_LINE_FEED}, "\n", "\n", 1},
    {"79 characters end the input", Text(k79 + "z\r"), k79, k79, 79},
    {"78 characters and Enter", Text(string(78, 'k') + "\r"), string(78, 'k'),
     string(78, 'k') + "\r\n", 79},
    {"erased characters do not count", Join({Text(string(78, 'k')), {KEY_BACKSPACE}, Text("mnz")}),
     string(77, 'k') + "mn", string(78, 'k') + "\b \bmn", 81},
    {"bytes from 0x80 up", {0xe9, KEY_ENTER}, "\xe9", "\xe9\r\n", 2},
};

TEST(ReadString, KeySequences) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    sim::QueueKeys(0, c.keys);
    EXPECT_EQ(string(ReadString()), c.line);
    EXPECT_EQ(sim::Transcript(), c.echo);
    EXPECT_EQ(sim::KeysRead(), c.keysRead);
    // The same two discards are expected however the input ended.
    EXPECT_EQ(sim::InputDiscards(), 2);
  }
}

// The "n" is due at 10 ms, before reading starts at 50 ms, and must be dropped; the "y" is due
// exactly at 50 ms and must still count.
TEST(ReadString, TypedAheadKeysAreDiscarded) {
  sim::Reset();
  sim::QueueText(10, "n\r");
  sim::QueueText(50, "y\r");
  Delay(50);
  EXPECT_STREQ(ReadString(), "y");
}

struct PromptCase {
  std::vector<int> keys;
  int16_t answer;
  string echo;
};

// Only the first character decides, in either case: "Yellow" is a yes and " y" is a no. Escape
// keeps what was typed, so "y" and Escape is a yes too.
const PromptCase kPrompts[] = {
    {{KEY_ENTER}, 0, "\r\n"},      {Text("y\r"), 1, "y\r\n"},           {Text("Y\r"), 1, "Y\r\n"},
    {Text("yes\r"), 1, "yes\r\n"}, {Text("Yellow\r"), 1, "Yellow\r\n"}, {Text(" y\r"), 0, " y\r\n"},
    {Text("n\r"), 0, "n\r\n"},     {{'y', KEY_ESCAPE}, 1, "y"},         {{KEY_ESCAPE}, 0, ""},
    {{KEY_LINE_FEED}, 0, "\n"},
};

TEST(Prompt, AnswersAfterTheQuestionTone) {
  const string question = "Proceed with Quendrix anyway?";
  for (const PromptCase& c : kPrompts) {
    SCOPED_TRACE(testing::Message() << "echo \"" << c.echo << '"');
    sim::Reset();
    // Keys typed while the tone sounds are typed ahead and do not count.
    sim::QueueText(100, "y\r");
    // The question tone ends at 230 ms, the earliest time at which a key counts. If the "y" queued
    // at 100 ms were kept, the cases that expect 0 would fail.
    sim::QueueKeys(230, c.keys);
    EXPECT_EQ(Prompt(question.c_str(), ANSWER_TYPED), c.answer);
    EXPECT_EQ(sim::Transcript(), question + " (Y/N) " + c.echo);
    const std::vector<sim::Tone>& tones = sim::Tones();
    ASSERT_EQ(tones.size(), 4u);
    EXPECT_EQ(tones[0].hertz, 270);
    EXPECT_EQ(tones[2].hertz, 270);
    // The last entry is the moment the speaker goes off, 230 ms after the start.
    EXPECT_EQ(tones[3].timeUs, 230000);
  }
}

}  // namespace
