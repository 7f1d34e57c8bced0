// The real program against the adapter emulator on a pseudo-terminal, with
// standard input and output on files and pipes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

class EndToEnd : public EndToEndTest {
 protected:
  // Runs the program on COM2 with input as its whole standard input. file_ is read at the call, so
  // changes to it come first. An empty input suits runs that ask no question.
  ProcessEnd Update(const std::string& input = "") {
    Launch launch = Quendrix({"/c2", file_});
    launch.input = input;
    return RunProcess(launch, 120);
  }
};

TEST_F(EndToEnd, WholeUpdateDeliversTheFileAndSucceeds) {
  StartAdapter();
  ProcessEnd run = Update();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Quendrix successfully completed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  // Standard output is a file here: it holds the messages and no screen codes.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  // Raw output is matched across line ends, so nothing may stand between the two lines.
  EXPECT_NE(run.out.find("Reading terminal adapter parameters...\nTerminal adapter (COM2):\n"),
            std::string::npos)
      << run.out;
  // "done." follows the dots directly: no percentages are written when the output is not a
  // terminal.
  EXPECT_NE(run.out.find("Quendrix is proceeding...done.\n"), std::string::npos) << run.out;
}

// A write to a pipe without a reader raises SIGPIPE, which by default ends the process; here that
// would break off a transfer under way. The output is lost, so the adapter's side shows the
// result.
TEST_F(EndToEnd, UpdateGoesOnWhenTheReaderOfItsOutputGoesAway) {
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  launch.readerGone = true;
  EXPECT_EQ(RunProcess(launch, 120).exitCode, 0);
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// Revision 3D is the one the update file carries, which is what makes the program ask. The answer
// read from the pipe is written after the question, so the output reads like a dialogue.
TEST_F(EndToEnd, QuestionsAreAnsweredFromAPipe) {
  StartAdapter({"--revision", "3D"});
  ProcessEnd run = Update("y\n");
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos) << run.out;
}

// The same question as with "y", but a refusal has a status of its own, 4, and standard error
// names the setting that would allow it. The transfer must not have begun.
TEST_F(EndToEnd, DeclinedUpdateEndsWithStatusFour) {
  StartAdapter({"--revision", "3D"});
  ProcessEnd run = Update("n\n");
  EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("quendrix: declined; nothing was sent; QUENDRIX_ALLOW=same allows it\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Quendrix is proceeding"), std::string::npos);
}

TEST_F(EndToEnd, RejectedImageIsNeverReportedAsSuccess) {
  StartAdapter({"--fault", "reject-image"});
  ProcessEnd run = Update();
  // It answered ERROR in command mode: unchanged, not waiting for a file.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("did not accept the Quendrix file"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("successfully completed"), std::string::npos);
}

// No adapter is started. Standard output speaks of COM2 only, while the device path belongs on
// standard error alone, so both its presence there and its absence here are checked.
TEST_F(EndToEnd, MissingDeviceIsToldOnBothStreams) {
  device_ = dir_.Path("no-such-device");
  ProcessEnd run = Update();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("The terminal adapter at COM2 is not responding."), std::string::npos);
  EXPECT_NE(run.err.find(device_), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(device_), std::string::npos);
}

TEST_F(EndToEnd, TheCauseOnStandardErrorFollowsTheMessageOnALineOfItsOwn) {
  device_ = dir_.Path("no-such-device");
  Launch launch = Quendrix({"/c2", file_});
  // Both streams go to one place, which makes their relative order visible: the cause must come
  // after the message, not in the middle of it.
  launch.errorsToOutput = true;
  ProcessEnd run = RunProcess(launch);
  EXPECT_EQ(run.exitCode, 1);
  const std::string expected =
      "Reading terminal adapter parameters...\n"
      "The terminal adapter at COM2 is not responding.\n"
      "Check that it is powered on and connected to COM2.\n\n"
      "If you are retrying a previous Quendrix attempt, please\n"
      "cycle the terminal adapter power off and then on.\n"
      "quendrix: COM2 is " +
      device_ + ", as QUENDRIX_COM2 names it\nquendrix: " + device_ +
      " does not exist; plug in the adapter's cable, or name its device in QUENDRIX_COM2 (ls "
      "/dev/serial/by-id)\n\n";
  // Only the end of the output is compared, as the banner comes first. Without this check a
  // shorter output would make the subtraction below wrap around and substr throw.
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected) << run.out;
}

TEST_F(EndToEnd, AFileNameOfThousandsOfCharactersIsShownWhole) {
  std::string name = dir_.Root();
  // Each step adds 201 characters, a slash and 200 letters, which keeps every added component
  // below the usual limit of 255. From a root of 20 characters, 15 steps give 3035, and resize
  // cuts that to exactly 3000.
  while (name.size() < 3000)
    name += "/" + std::string(200, 'n');
  name.resize(3000);
  ProcessEnd run = RunProcess(Quendrix({name}));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.out.find(name + ":  File is inaccessible.\n"), std::string::npos) << run.out;
}

TEST_F(EndToEnd, AnswersThatNeverRunDryStillLetTheUpdateThrough) {
  StartAdapter({"--revision", "3D"});
  Launch launch = Quendrix({});
  // The shell gets the program as $0 and the file as $1, so their paths are not parsed as shell
  // text. The program is last in the pipeline, so its exit status is the one the shell returns.
  // Only argv is replaced; the rest of the launch stays.
  launch.argv = {"/bin/sh", "-c", "yes | exec \"$0\" /c2 \"$1\"", QX_QUENDRIX_BIN, file_};
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos) << run.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

TEST_F(EndToEnd, AClosedInputAnswersNoAndNeverReachesTheAdapter) {
  StartAdapter({"--revision", "3D"});
  Launch launch = Quendrix({"/c2", file_});
  // An open takes the lowest free descriptor, so with input closed the serial device could become
  // descriptor 0 and be read as the user's answers.
  launch.closeInput = true;
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
  EXPECT_NE(run.out.find("Proceed with Quendrix anyway? (Y/N) \n"), std::string::npos) << run.out;
  StopAdapter();
  // The dialogue as it should be, to its one factory reset, and nothing else.
  const std::string report = AdapterReport();
  // The line end in the search text keeps a longer command that merely begins with AT&F from
  // matching. Searching again from one character further on finds any later command.
  const size_t reset = report.find("qxemu: command AT&F\n");
  ASSERT_NE(reset, std::string::npos) << report;
  EXPECT_EQ(report.find("qxemu: command ", reset + 1), std::string::npos) << report;
}

TEST_F(EndToEnd, AClosedOutputSendsNothingButCommandsToTheAdapter) {
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  // With descriptor 1 free, the serial device could take it, and messages meant for the user would
  // reach the adapter as commands. A reported command that does not begin with AT would show that.
  launch.closeOutput = true;
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  std::istringstream report(AdapterReport());
  for (std::string line; std::getline(report, line);) {
    if (line.rfind("qxemu: command ", 0) == 0) {
      EXPECT_EQ(line.rfind("qxemu: command AT", 0), 0u) << line;
    }
  }
}

TEST_F(EndToEnd, CommandLineOutcomesAndStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;
  };
  // These runs end before any adapter is needed, so none is started. The /C5 case passes a file
  // that exists, leaving the port as the cause, and its text includes the banner to pin the
  // message directly behind it.
  const std::vector<Case> cases = {
      {{"/?"}, 0, "USAGE:  QUENDRIX [options] <filename>\n"},
      {{}, 2, "You must specify a Quendrix file.  Use QUENDRIX /?  for help.\n\n"},
      {{"/C5", file_}, 2, "QUENDRIX 1.3\n\nInvalid COM port designation.\n"},
      {{"/X"}, 2, "Unknown parameter\nTerminal Adapter Firmware Update Utility.\n"},
      {{dir_.Path("missing.qx")}, 2, ":  File is inaccessible.\n\n"},
  };
  for (const Case& c : cases) {
    ProcessEnd run = RunProcess(Quendrix(c.args));
    EXPECT_EQ(run.exitCode, c.status) << c.text;
    // rfind with position 0 tests for a prefix: the banner must open the output in each case, help
    // and errors alike.
    EXPECT_EQ(run.out.rfind("QUENDRIX 1.3\n\n", 0), 0u);
    EXPECT_NE(run.out.find(c.text), std::string::npos) << run.out;
  }
}

// The error must name the setting without repeating its value, since that is a password. The
// missing "Reading terminal adapter" shows that the refusal came before the dialogue.
TEST_F(EndToEnd, OverlongPasswordSettingIsRefusedBeforeAnythingOpens) {
  device_ = "/dev/null";
  Launch launch = Quendrix({file_});
  launch.env.push_back({"QUENDRIX_PASSWORD", std::string(78, 'p')});
  ProcessEnd run = RunProcess(launch);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("QUENDRIX_PASSWORD"), std::string::npos);
  EXPECT_EQ(run.err.find(std::string(78, 'p')), std::string::npos);
  EXPECT_EQ(run.out.find("Reading terminal adapter"), std::string::npos);
}

}  // namespace
