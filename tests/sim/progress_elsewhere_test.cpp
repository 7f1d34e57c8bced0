// Standard error as the screen when standard output goes to a file or a
// pipe: the questions and a progress line for each tenth of the transfer,
// and nothing added when the user does not watch standard error alone.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

namespace {

struct Terminals {
  const char* name;
  bool output;
  bool error;
  bool elsewhere;  // the screen is standard error alone
};

const Terminals kTerminals[] = {
    {"OutputToAFileErrorOnTheTerminal", false, true, true},
    {"BothOnTheTerminal", true, true, false},
    {"BothToFiles", false, false, false},
    {"ErrorToAFile", true, false, false},
};

void PrintTo(const Terminals& t, std::ostream* out) {
  *out << t.name;
}

class ProgressElsewhere : public ::testing::TestWithParam<Terminals> {};

// What standard error says after every verified update, whatever it shows.
const std::string kVerified =
    "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3D\"";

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
  const std::string errors = sim::ErrorOutput();
  if (!t.elsewhere) {
    EXPECT_EQ(errors, kVerified + "\n");
    return;
  }
  std::istringstream lines(errors);
  std::string line;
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
    EXPECT_EQ(std::stol(parts[5]), (length - sent + rate - 1) / rate) << line;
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

INSTANTIATE_TEST_SUITE_P(Streams, ProgressElsewhere, ::testing::ValuesIn(kTerminals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
