// The real program with neither stream a terminal, as a script, cron or
// "quendrix FILE 2>&1 | tee log" runs it: plain progress lines on standard
// error, each with the share and the time left, while the update goes on.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

const std::regex kProgress(
    "quendrix: ([0-9]+)% ([0-9]+) of ([0-9]+) bytes(, [0-9]+ B/s)?, ([0-9]+) s left");

// The shares of the progress lines in text, checked as they are read: the
// share exact, every tenth passed, the time left never rising.
std::vector<long> Shares(const std::string& text, long length) {
  std::istringstream lines(text);
  std::string line;
  std::vector<long> shares;
  long before = -1;
  while (std::getline(lines, line)) {
    // A line of the output may end where a progress line begins.
    const size_t at = line.find("quendrix: ");
    const std::string tail = at == std::string::npos ? "" : line.substr(at);
    std::smatch parts;
    if (!std::regex_match(tail, parts, kProgress))
      continue;
    const long sent = std::stol(parts[2]);
    EXPECT_EQ(std::stol(parts[3]), length) << line;
    EXPECT_EQ(std::stol(parts[1]), sent * 100 / length) << line;
    const long left = std::stol(parts[5]);
    if (before >= 0) {
      EXPECT_LE(left, before) << text;
    }
    before = left;
    shares.push_back(std::stol(parts[1]));
  }
  for (long tenth = 10; tenth <= 100; tenth += 10) {
    bool passed = false;
    for (long share : shares)
      passed = passed || (share >= tenth && share < tenth + 10);
    EXPECT_TRUE(passed) << tenth << "\n" << text;
  }
  return shares;
}

class ProgressLog : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // About ten seconds on the line: each tenth a block or more.
    contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(20000);
    file_ = dir_.Write("UPDATE.QX", contents_);
  }
};

// quendrix FILE > log 2>&1
TEST_F(ProgressLog, BothStreamsInOneFileHoldTheLinesEachOnALineOfItsOwn) {
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  launch.outputFile = dir_.Path("log");
  launch.errorsToOutput = true;
  ASSERT_EQ(RunProcess(launch, 120).exitCode, 0);
  const std::string log = ReadWhole(dir_.Path("log"));
  const std::vector<long> shares = Shares(log, static_cast<long>(contents_.size()));
  ASSERT_FALSE(shares.empty()) << log;
  EXPECT_EQ(shares.back(), 100);
  // The output's line that the first one ended, and its end after the last.
  EXPECT_NE(log.find("Quendrix is proceeding...\nquendrix: "), std::string::npos) << log;
  EXPECT_NE(log.find(" s left\ndone.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Quendrix successfully completed.\n"), std::string::npos) << log;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// quendrix FILE 2>&1 | cat: the lines come while the update runs.
TEST_F(ProgressLog, APipeGetsEachLineWhileTheTransferRuns) {
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  launch.outputLines = true;
  launch.errorsToOutput = true;
  ChildProcess program(launch);
  std::string read;
  bool runningAtFirstLine = false;
  // Blank lines among them; an ended program gives empty ones.
  for (int count = 0; count < 500; ++count) {
    const std::string line = program.ReadLine();
    if (!runningAtFirstLine && std::regex_search(line, kProgress)) {
      ProcessEnd end;
      runningAtFirstLine = !program.Ended(&end);
    }
    read += line + "\n";
    if (line.find("Quendrix successfully completed.") != std::string::npos)
      break;
  }
  EXPECT_EQ(program.Wait(120).exitCode, 0) << read;
  EXPECT_TRUE(runningAtFirstLine) << read;
  EXPECT_FALSE(Shares(read, static_cast<long>(contents_.size())).empty()) << read;
}

}  // namespace
