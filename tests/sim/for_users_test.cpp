// What a run tells a user beyond the old screens, on the virtual clock: the
// signs of life that leave the final screen as it was, the record in the
// system log, the note an end by a signal leaves at each step, and the
// words for an Escape typed ahead.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "fixtures.h"
#include "keyboard.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"
#include "test_peers.h"

namespace {

class ForUsers : public SimUpdate {
 protected:
  std::vector<std::string> Screen() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
      std::string text = sim::ScreenRow(row);
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty())
      rows.pop_back();
    return rows;
  }
};

TEST_F(ForUsers, TheSignsOfLifeGoAndLeaveTheFinalScreenAsItWas) {
  sim::SetLineTiming(true);
  std::vector<std::string> seen;
  // The signs of life are overwritten later in the run, so every row is copied at each console
  // change; the final screen alone could not prove that they were shown.
  sim::OnConsoleChange([&seen] {
    for (int row = 1; row <= 25; ++row)
      seen.push_back(sim::ScreenRow(row));
  });
  ASSERT_EQ(Run(), 0);
  // Searches all rows captured during the run. These rows still have their padding, which is why
  // the patterns end in " *$"; with the leading "^" a sign must be alone on its row.
  auto shown = [&seen](const std::string& pattern) {
    const std::regex sign(pattern);
    for (const std::string& row : seen) {
      if (std::regex_search(row, sign))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(shown("^Reading terminal adapter parameters\\.\\.\\. [1-6] s *$"));
  EXPECT_TRUE(shown("^Quendrix is proceeding\\.\\.\\.. +[0-9]+%  [0-9]+ s left *$"));
  EXPECT_TRUE(shown("^Please wait while the terminal adapter reinitializes\\.\\.\\. [0-9]+ s *$"));
  // The comparison is exact, so a leftover digit or percentage beside a "done." would fail here.
  EXPECT_EQ(Screen(), (std::vector<std::string>{
                          "QUENDRIX 1.3",
                          "",
                          "Quendrix file (" + file_ + "):",
                          "  QX-ISDN TA",
                          "  3D",
                          "",
                          "Terminal adapter (COM2):",
                          "  QX-ISDN TA",
                          "  3C",
                          "",
                          "",
                          "Quendrix will last a few minutes.  During this time please",
                          "DO NOT turn off or re-boot your computer or terminal adapter.",
                          "",
                          "Quendrix is proceeding...done.",
                          "",
                          "Please wait while the terminal adapter reinitializes...done.",
                          "Quendrix successfully completed.",
                      }));
}

// For a user who watches standard error alone, the waits are lines there.
TEST_F(ForUsers, TheLongWaitsAreLinesOnStandardErrorWhenItIsTheScreen) {
  sim::SetTerminals(false, true);
  // Twenty seconds make the restart long enough for a line with a count between 10 and 19 seconds,
  // which the pattern below asks for.
  settings_.restartMs = 20000;
  ASSERT_EQ(Run(), 0);
  const std::string errors = sim::ErrorOutput();
  EXPECT_NE(errors.find("quendrix: waiting for the adapter: 5 s\n"), std::string::npos) << errors;
  EXPECT_TRUE(std::regex_search(errors, std::regex("quendrix: waiting for the adapter's restart: "
                                                   "1[0-9] s\n")))
      << errors;
  // The wait lines end in " s" and a newline; finding that in the transcript would mean they had
  // gone to the wrong stream.
  EXPECT_EQ(sim::Transcript().find(" s\n"), std::string::npos);
}

// One run's conditions and the log records it must leave, in order. An empty list means that the
// run must log nothing.
struct RecordCase {
  const char* name;
  std::vector<Fault> faults;
  bool portMissing;
  const char* setting;               // QUENDRIX_SYSLOG, null for unset
  std::vector<std::string> records;  // BYTES stands for the file's size
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* out) {
  *out << c.name;
}

// The part before the bar is "-" when the setting is unset or "on", and the path when the setting
// is a path. "OFF" leaves no record, and neither does a port that cannot be opened, although
// logging is not turned off there. A version that was never learnt is an empty string, as "after"
// is in both failures.
const RecordCase kRecords[] = {
    {"Updated",
     {},
     false,
     nullptr,
     {"-|COM2 device=/dev/ttyS1 product=\"QX-ISDN TA\" before=\"3C\" after=\"3D\" bytes=BYTES "
      "seconds=19 status=0: update completed"}},
    {"FailedInDownloadMode",
     {Fault::kCanAfterBlock},
     false,
     "on",
     {"-|COM2 device=/dev/ttyS1 product=\"QX-ISDN TA\" before=\"3C\" after=\"\" bytes=BYTES "
      "seconds=13 status=5: update failed; the adapter may wait in download mode"}},
    {"NoAnswer",
     {Fault::kSilent},
     false,
     "/run/other/log",
     {"/run/other/log|COM2 device=/dev/ttyS1 product=\"\" before=\"\" after=\"\" bytes=0 "
      "seconds=26 status=1: update failed; the adapter is unchanged"}},
    {"TurnedOff", {}, false, "OFF", {}},
    {"PortNeverOpened", {}, true, nullptr, {}},
};

// ForUsers is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class SystemLogRecord : public ForUsers, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(SystemLogRecord, OneLineForEachRunThatReachedTheAdapter) {
  const RecordCase& c = GetParam();
  settings_.faults.insert(c.faults.begin(), c.faults.end());
  // This is the port that "/C2" in Run names; the records show it as /dev/ttyS1.
  if (c.portMissing)
    sim::SetPortPresent(1, false);
  // Held by pointer so that a setting made inside the condition lasts through Run; an object local
  // to that branch would be gone before it.
  std::unique_ptr<ScopedSetting> setting;
  if (c.setting != nullptr)
    setting = std::make_unique<ScopedSetting>("QUENDRIX_SYSLOG", c.setting);
  // The exit status is not checked here because the expected record carries it as "status=".
  Run();
  std::vector<std::string> expected;
  // Built from the same expression as the file in SetUp; the two must change together.
  const std::string bytes =
      std::to_string((UpdateHeader("QX-ISDN TA", "3D") + Payload(3000)).size());
  // A copy, since the placeholder is replaced in it and the table is const.
  for (std::string record : c.records) {
    const size_t at = record.find("BYTES");
    if (at != std::string::npos)
      record.replace(at, 5, bytes);
    expected.push_back(record);
  }
  // Comparing the whole list also catches a second record for the same run.
  EXPECT_EQ(sim::SystemLogRecords(), expected);
}

// The name becomes part of the test's name, so a case name must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, SystemLogRecord, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForUsers, TheNoteOfAnEndBySignalFollowsWhatTheAdapterMayHold) {
  std::vector<std::string> notes;
  // Looks at the note at each console change and keeps it only when it differs from the last one
  // kept. The list is therefore the order of the steps, and a note that came back later would
  // appear twice.
  sim::OnConsoleChange([&notes] {
    if (notes.empty() || notes.back() != sim::EndNote())
      notes.push_back(sim::EndNote());
  });
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "",
                       "quendrix: interrupted; nothing was sent",
                       "quendrix: interrupted; no file was sent, but the adapter may wait for "
                       "one: run quendrix again",
                       "quendrix: interrupted during the adapter's restart; the file was sent "
                       "whole; give the adapter a minute before you cycle its power",
                   }));
}

// After the start command an Escape no longer stops the dialogue: it waits
// for the transfer's first look at the keys.
TEST_F(ForUsers, AnEscapeTypedAfterTheStartIsToldWhenItStopsTheTransfer) {
  ASSERT_EQ(Run(), 0);
  const int64_t startMs = SentAt("AT$Y=");
  ASSERT_GE(startMs, 0);
  sim::Reset();
  sim::QueueKeys(startMs + 1, {KEY_ESCAPE});
  EXPECT_EQ(Run(), 5);
  EXPECT_EQ(sim::ErrorOutput(),
            "quendrix: the transfer failed: aborted with Escape\n"
            "quendrix: the Escape was typed after the start of the download mode, before the "
            "transfer began; type nothing until the transfer shows its percentage\n"
            "quendrix: the adapter may wait in download mode for a file: run quendrix again\n");
}

}  // namespace
