/*
 * Sends command lines to the emulated adapter and compares the exact text it returns, echo
 * included. AdapterDriver feeds the bytes at chosen virtual times and hands back what was sent up
 * to a given time, so no test waits in real time. One table covers ordinary dialogues and another
 * the faults that change an answer; separate tests check the reply delay, the start of the
 * download mode and a silent adapter. Taking output also removes it, which is how some tests drop
 * the answer to a preparatory line before the one they check.
 */
#include <gtest/gtest.h>

#include "adapter_driver.h"

namespace {

// Virtual times are in microseconds, so this is one millisecond.
constexpr int64_t kMs = 1000;

// password is what the adapter holds at the start; an empty one means that none is set, and a
// query then gets OK alone.
struct DialogueCase {
  const char* name;
  const char* password;
  std::vector<std::string> lines;  // sent 100 ms apart
  std::string expected;            // everything answered, echo included
};
void PrintTo(const DialogueCase& c, std::ostream* os) {
  *os << c.name;
}

class Dialogue : public testing::TestWithParam<DialogueCase> {};

// The output is taken once, 100 ms after the last line, so that the last answer has time to fall
// due. Three lines go out at 0, 100 and 200 ms and are read at 300. Taking it in one piece also
// checks the order of echoes and answers.
TEST_P(Dialogue, AnswersAsAnAdapterWould) {
  const DialogueCase& c = GetParam();
  AdapterSettings settings;
  settings.password = c.password;
  AdapterDriver driver(settings);
  int64_t t = 0;
  for (const std::string& line : c.lines) {
    driver.Send(t, line);
    t += 100 * kMs;
  }
  EXPECT_EQ(driver.Take(t), c.expected);
}

// Results in words are framed by a CR LF on both sides. After ATV0 they are a digit and a CR
// instead, as in "0\r" and "4\r".
const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

// Echo is decided as each character arrives. ATE0 is therefore still echoed itself, while the ATE1
// that follows is not, and the AT after that is again. In ChainedPreparation the CR carries out
// E0, so the LF behind it is no longer echoed. Commands in a line run from left to right: ATE1Z
// answers ERROR for the Z, yet E1 stays in force. ATX, backspace, CR runs as plain AT, though the
// echo shows each character typed.
INSTANTIATE_TEST_SUITE_P(
    Lines, Dialogue,
    testing::Values(
        DialogueCase{"BareAtEchoedAndOk", "", {"AT\r"}, "AT\r" + kOk},
        DialogueCase{"LowerCasePrefix", "", {"at\r"}, "at\r" + kOk},
        DialogueCase{"MixedCasePrefix", "", {"aT\r"}, "aT\r" + kOk},
        DialogueCase{
            "LfEchoedButIgnored", "", {"AT\r\n", "AT\r\n"}, "AT\r\n" + kOk + "AT\r\n" + kOk},
        DialogueCase{"EchoOffAfterE0", "", {"ATE0\r", "AT\r"}, "ATE0\r" + kOk + kOk},
        DialogueCase{"EchoBackAfterE1",
                     "",
                     {"ATE0\r", "ATE1\r", "AT\r"},
                     "ATE0\r" + kOk + kOk + "AT\r" + kOk},
        DialogueCase{"FactoryResetTurnsEchoOn",
                     "",
                     {"ATE0\r", "AT&F\r", "AT\r"},
                     "ATE0\r" + kOk + kOk + "AT\r" + kOk},
        DialogueCase{
            "ChainedPreparation", "", {"AT&FE0\\Q3\r\n", "AT\r\n"}, "AT&FE0\\Q3\r" + kOk + kOk},
        DialogueCase{"Identify",
                     "",
                     {"ATE0\r", "ATI8\r"},
                     "ATE0\r" + kOk +
                         "\r\nISDN PRODUCT NAME: QX-ISDN TA\r\nSOFTWARE REVISION: 3C\r\n" + kOk},
        DialogueCase{
            "IdentifyOtherNumberRefused", "", {"ATE0\r", "ATI3\r"}, "ATE0\r" + kOk + kError},
        DialogueCase{"UnknownCommand", "", {"ATE0\r", "ATX\r"}, "ATE0\r" + kOk + kError},
        DialogueCase{"CommandsBeforeAnUnknownOneTakeEffect",
                     "",
                     {"ATE0\r", "ATE1Z\r", "AT\r"},
                     "ATE0\r" + kOk + kError + "AT\r" + kOk},
        DialogueCase{"PasswordQueried",
                     "SECRET",
                     {"ATE0\r", "AT%P1?\r"},
                     "ATE0\r" + kOk + "\r\nSECRET\r\n" + kOk},
        DialogueCase{"NoPasswordOkAlone", "", {"ATE0\r", "AT%P1?\r"}, "ATE0\r" + kOk + kOk},
        DialogueCase{"PasswordSetThenQueried",
                     "",
                     {"ATE0\r", "AT%P1=Kx9\r", "AT%P1?\r"},
                     "ATE0\r" + kOk + kOk + "\r\nKx9\r\n" + kOk},
        DialogueCase{"WrongPasswordRefused",
                     "SECRET",
                     {"ATE0\r", "AT$Y='secret'\r"},
                     "ATE0\r" + kOk + kError},
        DialogueCase{"UnquotedPasswordRefused",
                     "SECRET",
                     {"ATE0\r", "AT$Y=SECRET\r"},
                     "ATE0\r" + kOk + kError},
        DialogueCase{"NumericResults", "", {"ATV0\r", "ATX\r"}, "ATV0\r0\rATX\r4\r"},
        DialogueCase{"NoiseBeforePrefix", "", {"\x18\x18xAT\r"}, "\x18\x18xAT\r" + kOk},
        DialogueCase{"LineWithoutPrefixUnanswered", "", {"HELLO\r"}, "HELLO\r"},
        DialogueCase{"BackspaceEdits", "", {"ATX\b\r"}, "ATX\b\r" + kOk}),
    [](const testing::TestParamInfo<DialogueCase>& info) { return info.param.name; });

// The delay counts from the CR, not from the start of the line, and applies to the answer but not
// to the echo.
TEST(Dialogue, AnswerFollowsTheCrAfterTheReplyDelay) {
  AdapterSettings settings;
  settings.replyDelayUs = 7 * kMs;
  AdapterDriver driver(settings);
  driver.Send(0, "AT");
  driver.Send(40 * kMs, "\r");
  std::vector<TimedByte> out = driver.TakeTimed(100 * kMs);
  // Three echoed characters, A, T and CR, then the six of CR LF OK CR LF. The CR is echoed at 40
  // ms, and the answer's first byte, out[3], comes 7 ms later, at 47.
  ASSERT_EQ(out.size(), 3u + 6u);
  EXPECT_EQ(out[0].timeUs, 0);
  EXPECT_EQ(out[2].timeUs, 40 * kMs);
  EXPECT_EQ(out[3].timeUs, 47 * kMs);
}

// The password goes in single quotes and must match in case. Echo is switched off and that answer
// taken first, so the comparison starts with the reply to the start command. The final G comes
// after READY without a line end.
TEST(Dialogue, RightPasswordStartsTheDownloadMode) {
  AdapterSettings settings;
  settings.password = "SECRET";
  AdapterDriver driver(settings);
  driver.Send(0, "ATE0\r");
  driver.Take(50 * kMs);
  driver.Send(100 * kMs, "AT$Y='SECRET'\r\n");
  EXPECT_EQ(driver.Take(200 * kMs), "\r\nQUENDRIX YG DOWNLOAD MODE\r\n\r\nREADY\r\nG");
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kDownload);
}

// One fault and one line that it affects, or, in PrepareFaultLeavesOtherLines, a line that it must
// leave alone.
struct FaultCase {
  const char* name;
  Fault fault;
  std::string line;      // sent with echo off
  std::string expected;  // answered within 500 ms
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class AtFault : public testing::TestWithParam<FaultCase> {};

// The fault is in force from the start, also for the ATE0 line; whatever that line brings is taken
// and dropped at 50 ms.
TEST_P(AtFault, ChangesTheAnswer) {
  const FaultCase& c = GetParam();
  AdapterSettings settings;
  settings.faults = {c.fault};
  AdapterDriver driver(settings);
  driver.Send(0, "ATE0\r");
  driver.Take(50 * kMs);
  driver.Send(100 * kMs, c.line);
  // The line is sent at 100 ms and read at 600. An empty expectation thus means silence for the
  // whole 500 ms, and an expected G must have arrived within them.
  EXPECT_EQ(driver.Take(600 * kMs), c.expected);
}

// No password is set in these cases, so AT$Y='' carries the right one and a refusal comes from the
// fault alone. The start faults each drop one part of the full reply: the text before READY, the
// method's name in it, or the final G.
INSTANTIATE_TEST_SUITE_P(
    Faults, AtFault,
    testing::Values(FaultCase{"NoPrepareAnswer", Fault::kNoPrepareAnswer, "AT&FE0\\Q3\r", ""},
                    FaultCase{"PrepareFaultLeavesOtherLines", Fault::kNoPrepareAnswer, "AT\r", kOk},
                    FaultCase{"IdentifyError", Fault::kIdentifyError, "ATI8\r", kError},
                    FaultCase{"NoLabelledLines", Fault::kNoLabelledLines, "ATI8\r", kOk},
                    FaultCase{"StartRefused", Fault::kStartRefused, "AT$Y=''\r", kError},
                    FaultCase{"ReadyWithoutText", Fault::kReadyWithoutText, "AT$Y=''\r",
                              "\r\nREADY\r\nG"},
                    FaultCase{"StartReplyWithoutMethod", Fault::kStartReplyWithoutMethod,
                              "AT$Y=''\r", "\r\nDOWNLOAD MODE\r\n\r\nREADY\r\nG"},
                    FaultCase{"NeverSendsG", Fault::kNeverSendsG, "AT$Y=''\r",
                              "\r\nQUENDRIX YG DOWNLOAD MODE\r\n\r\nREADY\r\n"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Echo is left on here, unlike in the table, because a silent adapter must not echo either. The
// 5000 ms are virtual and cost no waiting.
TEST(AtFault, SilentAdapterNeitherEchoesNorAnswers) {
  AdapterSettings settings;
  settings.faults = {Fault::kSilent};
  AdapterDriver driver(settings);
  driver.Send(0, "AT&FE0\\Q3\r\nATI8\r\n");
  EXPECT_EQ(driver.Take(5000 * kMs), "");
}

}  // namespace
