// The real program with standard output in a file and standard error on the
// user's terminal, as "quendrix FILE > log" runs it: the question and the
// transfer's progress show on the terminal, the file keeps the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "terminal_session.h"

namespace {

constexpr char kQuestion[] = "Proceed with Quendrix anyway? (Y/N) ";
// What standard error says after every verified update, whatever it shows.
const std::string kSameFirmware =
    "The terminal adapter currently has the same version of firmware.";
const std::string kVerified =
    "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3D\"";

class ScreenElsewhere : public EndToEndTest {};

TEST_F(ScreenElsewhere, TheTerminalShowsTheQuestionAndTheProgress) {
  // Long enough that every tenth is more than a block.
  contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(12000);
  file_ = dir_.Write("UPDATE.QX", contents_);
  StartAdapter({"--revision", "3D"});
  const std::string log = dir_.Path("log");
  const Launch launch = Quendrix({"/c2", file_});
  TerminalSession session(launch.argv, {launch.env, log});
  const std::string asked = session.ReadUntil(std::string("quendrix: ") + kQuestion, 30000);
  ASSERT_NE(asked.find(std::string("quendrix: ") + kQuestion), std::string::npos) << asked;
  // Keys typed while the question's tone sounds do not count: typed again
  // until the terminal shows the answer.
  const std::string answered = std::string("quendrix: ") + kQuestion + "y";
  for (int tries = 0;
       tries < 20 && session.ReadUntil(answered, 500).find(answered) == std::string::npos; ++tries)
    session.Type("y\r");
  ProcessEnd end = session.Finish(120);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);

  // The file holds the program's texts and nothing added for the terminal.
  const std::string out = ReadWhole(log);
  EXPECT_NE(out.find(std::string(kQuestion) + "y\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Quendrix is proceeding...done.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Quendrix successfully completed.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("quendrix:"), std::string::npos) << out;

  // The terminal: the question with the answer as typed, then one line for
  // each tenth with the bytes, the share, the pace and the time left.
  const std::regex progress(
      "quendrix: sent ([0-9]+) of ([0-9]+) bytes \\(([0-9]+) %\\), ([0-9]+) bytes/s, ([0-9]+) s "
      "left\r?");
  // The tones sound on the terminal as bells.
  std::string shown = end.out;
  shown.erase(std::remove(shown.begin(), shown.end(), '\a'), shown.end());
  std::istringstream lines(shown);
  std::vector<long> percents;
  bool question = false;
  bool verified = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == kVerified || line == kVerified + "\r") {
      verified = true;
      continue;
    }
    EXPECT_FALSE(verified) << "after the verification: " << line;
    // The reason shows with the question, and the long waits as lines.
    if (line.rfind(kSameFirmware, 0) == 0 || line.rfind("quendrix: waiting for ", 0) == 0)
      continue;
    if (line.find(kQuestion) != std::string::npos) {
      EXPECT_FALSE(question);
      EXPECT_EQ(percents.size(), 0u) << end.out;
      question = true;
      continue;
    }
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, progress)) << ::testing::PrintToString(end.out);
    EXPECT_EQ(std::stol(parts[2]), static_cast<long>(contents_.size()));
    const long rate = std::stol(parts[4]);
    EXPECT_GT(rate, 0);
    EXPECT_LE(rate, 2000) << line;
    percents.push_back(std::stol(parts[3]));
  }
  EXPECT_TRUE(question) << end.out;
  EXPECT_TRUE(verified) << end.out;
  ASSERT_FALSE(percents.empty()) << end.out;
  // A line as each tenth is passed, by the block that passes it.
  EXPECT_EQ(percents.back(), 100);
  long before = 0;
  for (long percent : percents) {
    EXPECT_GT(percent / 10, before / 10) << end.out;
    EXPECT_LE(percent - before, 20) << end.out;
    before = percent;
  }
}

// With standard error in a file as well the question stays on standard
// output, and standard error gets only the plain lines for a log besides its
// causes.
TEST_F(ScreenElsewhere, OnlyTheLinesForALogAreAddedWhenNeitherStreamIsATerminal) {
  StartAdapter({"--revision", "3D"});
  Launch launch = Quendrix({"/c2", file_});
  launch.input = "y\n";
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(WithoutProgressLines(run.err), kVerified + "\n");
  EXPECT_NE(run.out.find(std::string(kQuestion) + "y"), std::string::npos) << run.out;
}

}  // namespace
