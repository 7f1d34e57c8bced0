// The real program on a terminal of its own, as a user runs it, against the
// adapter emulator at line speed: keys typed while it works, and the signals
// a terminal and a shell send.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "same_settings.h"
#include "screen_model.h"
#include "terminal_session.h"

namespace {

constexpr char kProceeding[] = "Quendrix is proceeding...";
constexpr char kCancelled[] = "There were too many error retries during Quendrix.";

// The text has to stand whole within one row, so a message that wrapped onto the next row would
// not be found.
bool HasRow(const ScreenModel& screen, const std::string& text) {
  for (const std::string& row : screen.rows) {
    if (row.find(text) != std::string::npos)
      return true;
  }
  return false;
}

class OnATerminal : public EndToEndTest {
 protected:
  // Takes file_ as it is at the call, so a test that replaces the update file must do so before
  // Start.
  std::unique_ptr<TerminalSession> Start() {
    const Launch launch = Quendrix({"/c2", file_});
    return std::make_unique<TerminalSession>(launch.argv, TerminalSession::Options{launch.env, ""});
  }
  // Until the percentage shows: the file is under way.
  static void AwaitTransfer(TerminalSession& session) {
    // The line alone is not enough: a key or signal sent right after it could arrive before the
    // first percentage.
    session.ReadUntil(kProceeding, 30000);
    session.ReadUntil("%", 10000);
  }
};

// One run with keys typed at two moments: duringDialogue while the parameters are read,
// duringTransfer once a percentage shows. The expected exit status also decides how the adapter's
// side is checked.
struct TypedCase {
  const char* name;
  const char* duringDialogue;
  const char* duringTransfer;
  int status;
  const char* outcome;
};

// Ordinary letters and Enter leave the update alone and it ends with 0. The single byte 0x1b, sent
// during the transfer, cancels it with status 5.
const TypedCase kTyped[] = {
    {"LettersAndEnter", "abc\r", "xyz\r", 0, "Quendrix successfully completed."},
    {"Escape", "jkl\r", "\x1b", 5, kCancelled},
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.name;
}

class KeysTyped : public OnATerminal, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(KeysTyped, NeverShowAndLeaveTheProgressLineWhole) {
  const TypedCase& c = GetParam();
  StartAdapter();
  auto session = Start();
  session->ReadUntil("Reading terminal adapter parameters...", 30000);
  session->Type(c.duringDialogue);
  AwaitTransfer(*session);
  session->Type(c.duringTransfer);
  ProcessEnd end = session->Finish();
  EXPECT_EQ(end.exitCode, c.status) << end.out;

  const ScreenModel screen = ReplayOnScreen(end.out);
  EXPECT_EQ(screen.unknownControls, "");
  // The match needs "done." directly behind the dots on the replayed screen, so a typed character
  // left between them would fail it. This holds for the cancelled run too.
  EXPECT_TRUE(HasRow(screen, std::string(kProceeding) + "done.")) << end.out;
  EXPECT_TRUE(HasRow(screen, c.outcome)) << end.out;
  // The raw output is searched as well, since an echo that was later overwritten would be gone
  // from the replayed screen. "^[" is how a terminal echoes Escape.
  for (const char* typed : {"abc", "xyz", "jkl", "^["})
    EXPECT_EQ(end.out.find(typed), std::string::npos) << typed << "\n" << end.out;
  EXPECT_TRUE(screen.cursorVisible);
  if (c.status == 0) {
    EXPECT_EQ(AdapterEnds(), 0);
    EXPECT_EQ(Received(), contents_);
  } else {
    // After a cancelled transfer the adapter is stopped before its report is read; in the
    // completed run it ends by itself with 0.
    StopAdapter();
    EXPECT_NE(AdapterReport().find("cancelled by the sender"), std::string::npos)
        << AdapterReport();
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysTyped, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

// SIGTERM must end as Escape does, with status 5 and the same message, and the adapter must be
// told of the cancel and then reset.
TEST_F(OnATerminal, TerminationDuringTheTransferCancelsItAndResetsTheAdapter) {
  StartAdapter();
  auto session = Start();
  AwaitTransfer(*session);
  session->Signal(SIGTERM);
  ProcessEnd end = session->Finish(10);
  EXPECT_EQ(end.exitCode, 5) << end.out;
  EXPECT_TRUE(HasRow(ReplayOnScreen(end.out), kCancelled)) << end.out;
  StopAdapter();
  const std::string report = AdapterReport();
  const size_t cancel = report.find("cancelled by the sender");
  EXPECT_NE(cancel, std::string::npos) << report;
  // The factory reset is the last command the adapter received.
  const size_t reset = report.rfind("qxemu: command ");
  // 19 is the length of "qxemu: command AT&F", so whatever follows on that line is not compared.
  EXPECT_EQ(report.compare(reset, 19, "qxemu: command AT&F"), 0) << report;
}

// With its terminal gone the program has no screen to check, so the exit status and the bytes the
// adapter received decide.
TEST_F(OnATerminal, AHangUpDuringTheTransferDoesNotStopTheUpdate) {
  StartAdapter();
  auto session = Start();
  AwaitTransfer(*session);
  session->HangUp();
  ProcessEnd end = session->Finish(60);
  EXPECT_EQ(end.exitCode, 0) << end.signal;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// Both sides are compared: the settings of the user's terminal and those of the serial device. The
// device is opened here before the program starts, with O_NOCTTY so that it does not become the
// test's controlling terminal.
TEST_F(OnATerminal, QuitDuringTheTransferEndsAtOnceWithEverythingRestored) {
  StartAdapter();
  // The device as the adapter's side left it, before the program sets it.
  const int device = open(device_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(device, 0);
  struct termios before {};
  ASSERT_EQ(tcgetattr(device, &before), 0);

  auto session = Start();
  AwaitTransfer(*session);
  session->Signal(SIGQUIT);
  ProcessEnd end = session->Finish(10);
  // The program must die by SIGQUIT itself, not exit with a status, so that its parent sees the
  // signal.
  ASSERT_EQ(end.signal, SIGQUIT) << end.out;
  EXPECT_TRUE(SameSettings(session->Settings(), session->initial));
  const ScreenModel screen = ReplayOnScreen(end.out);
  // Without this check, a program that had not hidden the cursor at all would pass the next one.
  EXPECT_TRUE(screen.cursorWasHidden);
  EXPECT_TRUE(screen.cursorVisible);
  struct termios after {};
  ASSERT_EQ(tcgetattr(device, &after), 0);
  EXPECT_TRUE(SameSettings(after, before));
  close(device);
}

// The same product name goes into the file's header and the adapter, so the two match and no
// question about another product holds up the run.
TEST_F(OnATerminal, TextFromTheFileAndTheAdapterCannotDriveTheTerminal) {
  contents_ = UpdateHeader("QX\x1b[2J\x1b]0;title\aTA", "3D") + Payload(kImageSize);
  file_ = dir_.Write("UPDATE.QX", contents_);
  StartAdapter({"--product", "QX\x1b[2J\x1b]0;title\aTA", "--revision", "3C\x1b[?25l"});
  auto session = Start();
  ProcessEnd end = session->Finish(60);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  // The last sequence includes the line end because the program hides the cursor itself; only the
  // code at the end of the revision's line would be the adapter's.
  for (const char* sequence : {"\x1b[2J", "\x1b]0;", "\x1b[?25l\r\n"})
    EXPECT_EQ(end.out.find(sequence), std::string::npos) << end.out;
  const ScreenModel screen = ReplayOnScreen(end.out);
  EXPECT_EQ(screen.unknownControls, "");
  EXPECT_TRUE(screen.cursorVisible);
  // Each control character is shown as a question mark and the printable rest stays: ESC [2J
  // becomes ?[2J, and the BEL after "title" becomes ?.
  EXPECT_TRUE(HasRow(screen, "  QX?[2J?]0;title?TA")) << end.out;
  EXPECT_TRUE(HasRow(screen, "  3C?[?25l")) << end.out;
}

}  // namespace
