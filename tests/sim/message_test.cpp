/*
 * Pins down the exact text, return value and sound of each message, and the tone sequences that
 * Sing plays. Message is run from a table against the simulator's transcript, and Sing from a
 * second table against the recorded speaker changes. Both go through ExpectTones, which compares
 * the recording with a sequence built by Sequence. The simulator is reset before each case, so
 * times and tones count from zero.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "message.h"
#include "sim.h"

namespace {

using std::string;

// The inputs of one call and what it must print. A null lastPrint means that the whole output
// comes from a single print.
struct MessageCase {
  int16_t number;
  int16_t value;
  const char* text;
  string output;
  const char* lastPrint;  // when the message takes two prints
};

// The entries 21 and -1 lie just outside the numbers in use, 0 to 20, and must print nothing and
// return 0. Spacing and line ends are part of the check: messages 14 and 16 end without a newline
// because "done." from 15 or 17 follows on the same line.
const MessageCase kMessages[] = {
    {0, 0, nullptr, "Invalid COM port designation.", nullptr},
    {1, 3, nullptr,
     "\nThe terminal adapter at COM3 is not responding.\n"
     "Check that it is powered on and connected to COM3.\n\n"
     "If you are retrying a previous Quendrix attempt, please\n"
     "cycle the terminal adapter power off and then on.\n",
     nullptr},
    {2, 5, "A.QX", "A.QX:  Parameter 5 is invalid.\n", nullptr},
    {3, 0, "/tmp/Update.qx", "/tmp/Update.qx:  File is inaccessible.\n", nullptr},
    {4, 0, "a.qx",
     "a.qx:  File contains an unrecognized parameter.\nIt may not be a Quendrix file.\n", nullptr},
    {5, 0, nullptr,
     "The terminal adapter did not respond with a proper version identifier.\n"
     "Check that the terminal adapter is properly installed.\n",
     nullptr},
    {6, 0, nullptr, "The terminal adapter has a more recent version of firmware.\n", nullptr},
    {7, 0, nullptr, "The terminal adapter currently has the same version of firmware.\n", nullptr},
    {8, 0, nullptr,
     "The Quendrix file may not be meant for this terminal adapter.\n"
     "Before proceeding, refer to the text file provided with the\n"
     "Quendrix file for notes and special instructions.\n"
     "Proceeding could make your terminal adapter unusable.\n\n",
     nullptr},
    {9, 0, nullptr, "The terminal adapter has rejected the Quendrix request.\n", nullptr},
    {10, 0, nullptr, "Incompatible Quendrix protocol method.\nQuendrix was unsuccessful.\n",
     nullptr},
    {11, 0, nullptr,
     "There were too many error retries during Quendrix.\n"
     "Quendrix was unsuccessful.  Please try again.\n",
     nullptr},
    {12, 0, nullptr,
     "The terminal adapter did not accept the Quendrix file.\n"
     "Verify you are using the correct Quendrix file and try again.\n"
     "Quendrix was unsuccessful.\n",
     nullptr},
    {13, 0, nullptr, "Quendrix successfully completed.\n", nullptr},
    {14, 0, nullptr,
     "\nQuendrix will last a few minutes.  During this time please\n"
     "DO NOT turn off or re-boot your computer or terminal adapter.\n\n"
     "Quendrix is proceeding...",
     "Quendrix is proceeding..."},
    {15, 0, nullptr, "done.\n", nullptr},
    {16, 0, nullptr, "\nPlease wait while the terminal adapter reinitializes...", nullptr},
    {17, 0, nullptr, "done.\n", nullptr},
    {18, 0, nullptr,
     "Could not retrieve current Quendrix password.\n"
     "Setting the Quendrix password to the default password.\n",
     nullptr},
    {19, 0, nullptr,
     "The terminal adapter is not ready to Quendrix.\n"
     "Quendrix was unsuccessful.  Please try again.\n",
     nullptr},
    {20, 0, nullptr,
     "Please DO NOT run this program under Windows.\n"
     "  If running Windows 3.1 or 3.11, please exit Windows.\n"
     "  If running Windows 95, please shut down Windows and\n"
     "  restart the computer in MS-DOS mode.\n\n",
     nullptr},
    {21, 0, nullptr, "", nullptr},
    {-1, 0, nullptr, "", nullptr},
};

// A sequence as the speaker records it: on, off, on, off, in microseconds.
std::vector<sim::Tone> Sequence(int first, int second) {
  // Each entry is a time and a frequency, with 0 hertz for off: the first tone sounds from 0 to
  // 100 ms, then come 30 ms of silence, and the second sounds from 130 to 230 ms.
  return {{0, first}, {100000, 0}, {130000, second}, {230000, 0}};
}

// The expected times are relative to startUs. The sizes are asserted first, so the loop cannot run
// past the end of the expected list.
void ExpectTones(const std::vector<sim::Tone>& expected, int64_t startUs) {
  const std::vector<sim::Tone>& tones = sim::Tones();
  ASSERT_EQ(tones.size(), expected.size());
  for (size_t i = 0; i < tones.size(); ++i) {
    EXPECT_EQ(tones[i].timeUs, startUs + expected[i].timeUs) << "tone " << i;
    EXPECT_EQ(tones[i].hertz, expected[i].hertz) << "tone " << i;
  }
}

TEST(Message, ExactTexts) {
  for (const MessageCase& c : kMessages) {
    SCOPED_TRACE(testing::Message() << "message " << c.number);
    sim::Reset();
    // Starts at -1 because 0 is a valid time, that of a message printed at once. The callback
    // below keeps only the first change.
    int64_t firstOutputMs = -1;
    sim::OnConsoleChange([&firstOutputMs] {
      if (firstOutputMs < 0)
        firstOutputMs = sim::NowMs();
    });
    // The return value is the length of the last print, not of all the text. For message 14 that
    // is 25, the length of "Quendrix is proceeding...", although several lines came before it.
    string last = c.lastPrint ? c.lastPrint : c.output;
    EXPECT_EQ(Message(c.number, c.value, c.text), static_cast<int16_t>(last.size()));
    EXPECT_EQ(sim::Transcript(), c.output);
    // Message 1 is the one entry with a sound. Its text must start at 230 ms, when the second tone
    // goes off; all the others must be silent.
    if (c.number == 1) {
      ExpectTones(Sequence(380, 100), 0);
      EXPECT_EQ(firstOutputMs, 230) << "the text follows the failure tone";
    } else {
      EXPECT_TRUE(sim::Tones().empty());
    }
  }
  // The last callback refers to a variable of the finished loop, so it must not stay installed.
  sim::OnConsoleChange(nullptr);
}

// A kind of tone, the speaker changes expected from it and the time the call takes.
struct SingCase {
  int16_t kind;
  std::vector<sim::Tone> tones;
  int64_t durationMs;
};

// The kinds 0, 4 and -3 are not among the three named ones; they must make no sound and take no
// time.
const SingCase kSingCases[] = {
    {TONE_PROMPT, Sequence(270, 270), 230},
    {TONE_SUCCESS, Sequence(270, 480), 230},
    {TONE_FAILURE, Sequence(380, 100), 230},
    {0, {}, 0},
    {4, {}, 0},
    {-3, {}, 0},
};

TEST(Sing, FrequenciesAndTiming) {
  for (const SingCase& c : kSingCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    sim::Reset();
    Sing(c.kind);
    ExpectTones(c.tones, 0);
    // Sing returns only when its sequence has ended: the clock stands at 230 ms, the time of the
    // last switch-off.
    EXPECT_EQ(sim::NowMs(), c.durationMs);
  }
}

}  // namespace
