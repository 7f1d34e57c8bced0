// The real program against the adapter emulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_run.h"
#include "scratch_dir.h"

namespace {

std::string Header(const std::string& product, const std::string& version) {
  return "METHOD: QUENDRIX YG\r\nPRODUCT: " + product + "\r\nBOARDID: 7\r\nCPUID: 186\r\n" +
         "VERSION: " + version + "\r\n\x1a\r\n";
}

std::string Image(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
  return bytes;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    contents_ = Header("QX-ISDN TA", "3D") + Image(70000);
    file_ = dir_.Write("UPDATE.QX", contents_);
  }

  std::unique_ptr<BackgroundProgram> StartAdapter(std::vector<std::string> flags) {
    std::vector<std::string> argv = {
        QX_QXEMU_BIN,   "--product", "QX-ISDN TA", "--revision",          "3C",
        "--restart-ms", "1500",      "--save",     dir_.Path("received"), "--exit-after-restart"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    auto adapter = std::make_unique<BackgroundProgram>(argv);
    EXPECT_EQ(adapter->firstLine().rfind("/dev/", 0), 0u) << adapter->firstLine();
    return adapter;
  }

  ProgramResult Update(const std::string& device, const std::string& input = "") {
    ProgramLaunch launch;
    launch.argv = {QX_QUENDRIX_BIN, "/c2", file_};
    launch.env = {{"QUENDRIX_COM2", device}};
    launch.input = input;
    return RunProgram(launch);
  }

  ScratchDir dir_;
  std::string file_;
  std::string contents_;
};

TEST_F(EndToEnd, WholeUpdateDeliversTheFileAndSucceeds) {
  auto adapter = StartAdapter({});
  ProgramResult run = Update(adapter->firstLine());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Quendrix successfully completed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(adapter->Wait(30), 0);
  EXPECT_EQ(ReadWhole(dir_.Path("received")), contents_);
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
  EXPECT_EQ(adapter->Wait(30), 0);
  EXPECT_EQ(ReadWhole(dir_.Path("received")), contents_);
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
