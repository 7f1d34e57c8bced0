// Standard error as the screen when standard output goes to a file or a
// pipe: the questions and a progress line for each tenth of the transfer.
// Standard error that is no terminal gets plain progress lines for a log;
// a terminal on both streams gets nothing added.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "progress_line.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

namespace {

// What standard error says after every verified update, whatever it shows.
const std::string kVerified =
    "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3D\"";

struct Terminals {
  const char* name;
  bool output;
  bool error;
  bool elsewhere;      // the screen is standard error alone
  bool onTheTerminal;  // the question shows on the terminal the keys come from
  bool logged;         // standard error is no terminal
};

const Terminals kTerminals[] = {
    {"OutputToAFileErrorOnTheTerminal", false, true, true, false, false},
    {"BothOnTheTerminal", true, true, false, false, false},
    {"BothToFiles", false, false, false, true, true},
    {"ErrorToAFile", true, false, false, false, true},
};

// The plain lines for a log: each tenth is passed, the share is exact and
// the time left never rises.
void ExpectLoggedProgress(const std::string& errors, long length) {
  const std::regex progress(
      "quendrix: ([0-9]+)% ([0-9]+) of ([0-9]+) bytes(, ([0-9]+) B/s)?, ([0-9]+) s left");
  std::istringstream lines(errors);
  std::string line;
  std::vector<long> percents;
  long lastLeft = -1;
  while (std::getline(lines, line) && line != kVerified) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, progress)) << line;
    const long sent = std::stol(parts[2]);
    EXPECT_EQ(std::stol(parts[3]), length);
    EXPECT_EQ(std::stol(parts[1]), sent * 100 / length);
    const long left = std::stol(parts[6]);
    EXPECT_EQ(left, TransferSecondsLeft(static_cast<int32_t>(sent), static_cast<int32_t>(length)));
    if (lastLeft >= 0) {
      EXPECT_LE(left, lastLeft) << errors;
    }
    lastLeft = left;
    percents.push_back(std::stol(parts[1]));
  }
  EXPECT_EQ(line, kVerified) << errors;
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  for (long tenth = 10; tenth <= 100; tenth += 10) {
    bool passed = false;
    for (long percent : percents)
      passed = passed || (percent >= tenth && percent < tenth + 10);
    EXPECT_TRUE(passed) << tenth << "\n" << errors;
  }
}

void PrintTo(const Terminals& t, std::ostream* out) {
  *out << t.name;
}

class ProgressElsewhere : public ::testing::TestWithParam<Terminals> {};

TEST_P(ProgressElsewhere, ShowsTheQuestionAndEachTenthOfTheTransfer) {
  const Terminals& t = GetParam();
  sim::Reset();
  sim::SetLineTiming(true);
  sim::SetTerminals(t.output, t.error);
  const ScopedSetting password("QUENDRIX_PASSWORD");
  ScratchDir dir;
  const std::string contents = UpdateHeader("QX-ISDN TA", "3D") + Payload(20000);
  const std::string file = dir.Write("UPDATE.QX", contents);
  AdapterSettings settings;
  settings.revision = "3D";
  TerminalAdapter adapter(settings);
  sim::AttachPeer(&adapter);
  sim::QueueText(20000, "y\r");
  ASSERT_EQ(RunQuendrix({"/C2", file}), 0) << sim::Transcript();
  // The lines of the long waits are another test's.
  const std::string errors =
      std::regex_replace(sim::ErrorOutput(), std::regex("quendrix: waiting for [^\n]*\n"), "");
  EXPECT_EQ(sim::TerminalNotes(),
            t.onTheTerminal ? "The terminal adapter currently has the same version of firmware.\n"
                              "quendrix: Proceed with Quendrix anyway? (Y/N) y\n"
                            : "");
  if (t.logged) {
    ExpectLoggedProgress(errors, static_cast<long>(contents.size()));
    return;
  }
  if (!t.elsewhere) {
    EXPECT_EQ(errors, kVerified + "\n");
    return;
  }
  std::istringstream lines(errors);
  std::string line;
  // The reason comes with the question.
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "The terminal adapter currently has the same version of firmware.");
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "quendrix: Proceed with Quendrix anyway? (Y/N) y");
  const std::regex progress(
      "quendrix: sent ([0-9]+) of ([0-9]+) bytes \\(([0-9]+) %\\), ([0-9]+) bytes/s, ([0-9]+) s "
      "left");
  const long length = static_cast<long>(contents.size());
  std::vector<long> percents;
  while (std::getline(lines, line) && line != kVerified) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, progress)) << line;
    const long sent = std::stol(parts[1]);
    EXPECT_EQ(std::stol(parts[2]), length);
    EXPECT_EQ(std::stol(parts[3]), sent * 100 / length);
    // 19200 baud carries 1920 bytes a second; the port's buffer takes a
    // little ahead of the line, which shows early in the transfer.
    const long rate = std::stol(parts[4]);
    EXPECT_GT(rate, 1700) << line;
    EXPECT_LT(rate, 2000) << line;
    EXPECT_EQ(std::stol(parts[5]),
              TransferSecondsLeft(static_cast<int32_t>(sent), static_cast<int32_t>(length)))
        << line;
    percents.push_back(std::stol(parts[3]));
  }
  EXPECT_EQ(line, kVerified) << errors;
  // One line as each tenth is passed, none twice, the whole file last.
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  for (size_t i = 0; i < percents.size(); ++i) {
    EXPECT_GE(percents[i], 10 * static_cast<long>(i + 1)) << errors;
    EXPECT_LT(percents[i], 10 * static_cast<long>(i + 2)) << errors;
  }
}

// Between tenths a minute apart, a line for a log at least every five
// seconds of the line: never more bytes between two than that carries, with
// a block's time to spare.
TEST(ProgressForALog, ComesAtLeastEveryFiveSecondsOfTheLine) {
  sim::Reset();
  sim::SetLineTiming(true);
  sim::SetTerminals(false, false);
  ScratchDir dir;
  const std::string contents = UpdateHeader("QX-ISDN TA", "3D") + Payload(160000);
  const std::string file = dir.Write("UPDATE.QX", contents);
  AdapterSettings settings;
  settings.revisionAfterRestart = "3D";
  TerminalAdapter adapter(settings);
  sim::AttachPeer(&adapter);
  ASSERT_EQ(RunQuendrix({"/C2", file}), 0) << sim::ErrorOutput();
  const std::regex progress("quendrix: [0-9]+% ([0-9]+) of [0-9]+ bytes.*");
  std::istringstream lines(sim::ErrorOutput());
  std::string line;
  long before = 0;
  int count = 0;
  while (std::getline(lines, line)) {
    std::smatch parts;
    if (!std::regex_match(line, parts, progress))
      continue;
    const long sent = std::stol(parts[1]);
    EXPECT_LE(sent - before, 5 * 1920 + 2 * 1029) << sim::ErrorOutput();
    before = sent;
    ++count;
  }
  EXPECT_EQ(before, static_cast<long>(contents.size()));
  EXPECT_GE(count, 16) << sim::ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(Streams, ProgressElsewhere, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
