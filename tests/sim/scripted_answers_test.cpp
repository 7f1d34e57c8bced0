// The answers a script gives with QUENDRIX_ALLOW: yes to the questions it
// names, no at once to every other, and the status of a declined update.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "test_peers.h"
#include "terminal_adapter.h"

namespace {

// The three questions end in a space because the answer is echoed right behind them; a row appends
// "y" or "n" to get the full line.
constexpr char kOther[] = "Do you wish to Quendrix this version anyway? (Y/N) ";
constexpr char kOlder[] = "Do you wish to Quendrix the earlier version anyway? (Y/N) ";
constexpr char kSame[] = "Proceed with Quendrix anyway? (Y/N) ";

// Keys that a waiting question would take, long after any update ends.
constexpr int64_t kLateKeysMs = 1000000;

struct AllowCase {
  const char* name;
  const char* product;  // the adapter's; the file is for QX-ISDN TA 3D
  const char* revision;
  const char* allow;
  std::vector<std::string> asked;  // each question with its answer, in order
  int status;
  const char* allows;  // after a decline: the words that would have allowed the update
};

const AllowCase kAllowCases[] = {
    {"OtherAllowed", "OTHER TA", "3C", "other", {std::string(kOther) + "y"}, 0, ""},
    {"OtherRefused", "OTHER TA", "3C", "older,same", {std::string(kOther) + "n"}, 4, "other"},
    {"OlderAllowed", "QX-ISDN TA", "4A", "older", {std::string(kOlder) + "y"}, 0, ""},
    {"OlderRefused", "QX-ISDN TA", "4A", "other", {std::string(kOlder) + "n"}, 4, "older"},
    {"SameAllowed", "QX-ISDN TA", "3D", " same ", {std::string(kSame) + "y"}, 0, ""},
    {"SameRefusedByAnEmptySetting", "QX-ISDN TA", "3D", "", {std::string(kSame) + "n"}, 4, "same"},
    {"OtherAndSameAllowed",
     "OTHER TA",
     "3D",
     "same,other",
     {std::string(kOther) + "y", std::string(kSame) + "y"},
     0,
     ""},
    {"OtherAllowedSameRefused",
     "OTHER TA",
     "3D",
     "other",
     {std::string(kOther) + "y", std::string(kSame) + "n"},
     4,
     "other,same"},
    {"NoQuestionAsked", "QX-ISDN TA", "3C", "", {}, 0, ""},
};

// googletest finds this overload by argument lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const AllowCase& c, std::ostream* out) {
  *out << c.name;
}

// Against an adapter of the case's own, without a password.
class ScriptedAnswers : public SimUpdate, public ::testing::WithParamInterface<AllowCase> {};

TEST_P(ScriptedAnswers, AnswerEachQuestionByItsNameWithoutWaiting) {
  const AllowCase& c = GetParam();
  AdapterSettings settings = Updating();
  settings.product = c.product;
  settings.revision = c.revision;
  TerminalAdapter adapter(settings);
  sim::AttachPeer(&adapter);
  sim::QueueText(kLateKeysMs, "y\r");
  ScopedSetting allow("QUENDRIX_ALLOW", c.allow);
  EXPECT_EQ(RunQuendrix({"/C2", file_}), c.status);
  EXPECT_EQ(sim::KeysRead(), 0);
  EXPECT_LT(sim::NowMs(), kLateKeysMs);
  const std::string out = sim::Transcript();
  size_t at = 0;
  for (const std::string& asked : c.asked) {
    at = out.find(asked + "\r\n", at);
    EXPECT_NE(at, std::string::npos) << asked << "\n" << out;
  }
  for (const char* question : {kOther, kOlder, kSame}) {
    size_t times = 0;
    for (size_t i = out.find(question); i != std::string::npos; i = out.find(question, i + 1))
      ++times;
    EXPECT_LE(times, 1u) << question;
  }
  const bool updated = out.find("Quendrix successfully completed.") != std::string::npos;
  EXPECT_EQ(updated, c.status == 0) << out;
  EXPECT_EQ(out.find("Quendrix is proceeding") != std::string::npos, c.status == 0) << out;
  const std::string declined =
      std::string("quendrix: declined; nothing was sent; QUENDRIX_ALLOW=") + c.allows +
      " allows it\n";
  EXPECT_EQ(sim::ErrorOutput().find(declined) != std::string::npos, c.status == 4)
      << sim::ErrorOutput();
  if (c.status == 4) {
    EXPECT_EQ(adapter.commandLines(), DeclinedCommands());
    EXPECT_EQ(adapter.password(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Questions, ScriptedAnswers, ::testing::ValuesIn(kAllowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptedAnswersSetting, AWordThatNamesNoQuestionIsASettingError) {
  // "other," and ",same" each hold an empty word next to a valid one. "other;same" is refused as a
  // single unknown word, since the comma is the separator.
  const std::vector<std::string> refused = {"yes", "other,", ",same", "other;same", "newer"};
  ScratchDir dir;
  const std::string file = dir.Write("UPDATE.QX", UpdateHeader("QX-ISDN TA", "3D") + Payload(10));
  for (const std::string& value : refused) {
    SCOPED_TRACE(value);
    sim::Reset();
    ScopedSetting allow("QUENDRIX_ALLOW", value);
    EXPECT_EQ(RunQuendrix({"/C2", file}), 2);
    // The setting is checked before the port is opened, so the adapter sees nothing of the refused
    // run.
    EXPECT_EQ(sim::Port().opens, 0);
    EXPECT_NE(sim::ErrorOutput().find("quendrix: QUENDRIX_ALLOW: \""), std::string::npos)
        << sim::ErrorOutput();
    EXPECT_NE(sim::ErrorOutput().find("the names are other, older and same."), std::string::npos)
        << sim::ErrorOutput();
  }
}

}  // namespace
