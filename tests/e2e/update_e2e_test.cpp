// The real program against the adapter emulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "e2e_fixture.h"

namespace {

class EndToEnd : public EndToEndTest {
 protected:
  ProgramResult Update(const std::string& device, const std::string& input = "") {
    ProgramLaunch launch;
    launch.argv = {QX_QUENDRIX_BIN, "/c2", file_};
    launch.env = {{"QUENDRIX_COM2", device}};
    launch.input = input;
    return RunProgram(launch);
  }
};

TEST_F(EndToEnd, WholeUpdateDeliversTheFileAndSucceeds) {
  auto adapter = StartAdapter({});
  ProgramResult run = Update(adapter->firstLine());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Quendrix successfully completed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(adapter->Wait(60), 0);
  EXPECT_EQ(Received(), contents_);
  // Standard output is a file here: it holds the messages and no screen codes.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_NE(run.out.find("Reading terminal adapter parameters...\nTerminal adapter (COM2):\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Quendrix is proceeding...done.\n"), std::string::npos) << run.out;
}

TEST_F(EndToEnd, UpdateGoesOnWhenTheReaderOfItsOutputGoesAway) {
  auto adapter = StartAdapter({});
  ProgramLaunch launch;
  launch.argv = {QX_QUENDRIX_BIN, "/c2", file_};
  launch.env = {{"QUENDRIX_COM2", adapter->firstLine()}};
  launch.readerGone = true;
  EXPECT_EQ(RunProgram(launch).status, 0);
  EXPECT_EQ(adapter->Wait(60), 0);
  EXPECT_EQ(Received(), contents_);
}

TEST_F(EndToEnd, QuestionsAreAnsweredFromAPipe) {
  auto adapter = StartAdapter({"--revision", "3D"});
  ProgramResult run = Update(adapter->firstLine(), "y\n");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos) << run.out;
}

TEST_F(EndToEnd, DeclinedUpdateEndsWithStatusOne) {
  auto adapter = StartAdapter({"--revision", "3D"});
  ProgramResult run = Update(adapter->firstLine(), "n\n");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out.find("Quendrix is proceeding"), std::string::npos);
}

TEST_F(EndToEnd, RejectedImageIsNeverReportedAsSuccess) {
  auto adapter = StartAdapter({"--fault", "reject-image"});
  ProgramResult run = Update(adapter->firstLine());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("did not accept the Quendrix file"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("successfully completed"), std::string::npos);
}

TEST_F(EndToEnd, MissingDeviceIsToldOnBothStreams) {
  ProgramResult run = Update(dir_.Path("no-such-device"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("The terminal adapter at COM2 is not responding."), std::string::npos);
  EXPECT_NE(run.err.find(dir_.Path("no-such-device")), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(dir_.Path("no-such-device")), std::string::npos);
}

TEST_F(EndToEnd, TheCauseOnStandardErrorFollowsTheMessageOnALineOfItsOwn) {
  ProgramLaunch launch;
  launch.argv = {QX_QUENDRIX_BIN, "/c2", file_};
  launch.env = {{"QUENDRIX_COM2", dir_.Path("no-such-device")}};
  launch.errorsToOutput = true;
  ProgramResult run = RunProgram(launch);
  EXPECT_EQ(run.status, 1);
  const std::string expected =
      "Reading terminal adapter parameters...\n"
      "The terminal adapter at COM2 is not responding.\n"
      "Check that it is powered on and connected to COM2.\n\n"
      "If you are retrying a previous Quendrix attempt, please\n"
      "cycle the terminal adapter power off and then on.\n"
      "quendrix: cannot open " +
      dir_.Path("no-such-device") + ": No such file or directory\n\n";
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected) << run.out;
}

TEST_F(EndToEnd, AFileNameOfThousandsOfCharactersIsShownWhole) {
  std::string name = dir_.Root();
  while (name.size() < 3000)
    name += "/" + std::string(200, 'n');
  name.resize(3000);
  ProgramLaunch launch;
  launch.argv = {QX_QUENDRIX_BIN, name};
  ProgramResult run = RunProgram(launch);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.out.find(name + ":  File is inaccessible.\n"), std::string::npos) << run.out;
}

TEST_F(EndToEnd, AnswersThatNeverRunDryStillLetTheUpdateThrough) {
  auto adapter = StartAdapter({"--revision", "3D"});
  ProgramLaunch launch;
  launch.argv = {"/bin/sh", "-c", "yes | exec \"$0\" /c2 \"$1\"", QX_QUENDRIX_BIN, file_};
  launch.env = {{"QUENDRIX_COM2", adapter->firstLine()}};
  ProgramResult run = RunProgram(launch);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos) << run.out;
  EXPECT_EQ(adapter->Wait(60), 0);
  EXPECT_EQ(Received(), contents_);
}

TEST_F(EndToEnd, CommandLineOutcomesAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"/?"}, 0, "USAGE:  QUENDRIX [options] <filename>\n"},
      {{}, 2, "You must specify a Quendrix file.  Use QUENDRIX /?  for help.\n\n"},
      {{"/C5", file_}, 2, "QUENDRIX 1.3\n\nInvalid COM port designation.\n"},
      {{"/X"}, 2, "Unknown parameter\nTerminal Adapter Firmware Update Utility.\n"},
      {{dir_.Path("missing.qx")}, 2, ":  File is inaccessible.\n\n"},
  };
  for (const Case& c : cases) {
    ProgramLaunch launch;
    launch.argv = {QX_QUENDRIX_BIN};
    launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
    ProgramResult run = RunProgram(launch);
    EXPECT_EQ(run.status, c.status) << c.text;
    EXPECT_EQ(run.out.rfind("QUENDRIX 1.3\n\n", 0), 0u);
    EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
  }
}

TEST_F(EndToEnd, OverlongPasswordSettingIsRefusedBeforeAnythingOpens) {
  ProgramLaunch launch;
  launch.argv = {QX_QUENDRIX_BIN, file_};
  launch.env = {{"QUENDRIX_PASSWORD", std::string(78, 'p')}, {"QUENDRIX_COM2", "/dev/null"}};
  ProgramResult run = RunProgram(launch);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("QUENDRIX_PASSWORD"), std::string::npos);
  EXPECT_EQ(run.err.find(std::string(78, 'p')), std::string::npos);
  EXPECT_EQ(run.out.find("Reading terminal adapter"), std::string::npos);
}

}  // namespace
