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
#include "pty_pair.h"
#include "screen_model.h"
#include "terminal_session.h"

namespace {

constexpr char kProceeding[] = "Quendrix is proceeding...";
constexpr char kCancelled[] = "There were too many error retries during Quendrix.";

bool HasRow(const ScreenModel& screen, const std::string& text) {
  for (const std::string& row : screen.rows) {
    if (row.find(text) != std::string::npos)
      return true;
  }
  return false;
}

class OnATerminal : public EndToEndTest {
 protected:
  std::unique_ptr<TerminalSession> Start(const std::string& device) {
    return std::make_unique<TerminalSession>(
        std::vector<std::string>{QX_QUENDRIX_BIN, "/c2", file_},
        TerminalSession::Options{{{"QUENDRIX_COM2", device}}, ""});
  }
  // Until the percentage shows: the file is under way.
  static void AwaitTransfer(TerminalSession& session) {
    session.ReadUntil(kProceeding, 30000);
    session.ReadUntil("%", 10000);
  }
};

struct TypedCase {
  const char* name;
  const char* duringDialogue;
  const char* duringTransfer;
  int status;
  const char* outcome;
};

const TypedCase kTyped[] = {
    {"LettersAndEnter", "abc\r", "xyz\r", 0, "Quendrix successfully completed."},
    {"Escape", "jkl\r", "\x1b", 1, kCancelled},
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.name;
}

class KeysTyped : public OnATerminal, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(KeysTyped, NeverShowAndLeaveTheProgressLineWhole) {
  const TypedCase& c = GetParam();
  auto adapter = StartAdapter();
  auto session = Start(adapter->firstLine());
  session->ReadUntil("Reading terminal adapter parameters...", 30000);
  session->Type(c.duringDialogue);
  AwaitTransfer(*session);
  session->Type(c.duringTransfer);
  SessionEnd end = session->Finish();
  ASSERT_TRUE(WIFEXITED(end.status)) << end.output;
  EXPECT_EQ(WEXITSTATUS(end.status), c.status) << end.output;

  const ScreenModel screen = ReplayOnScreen(end.output);
  EXPECT_EQ(screen.unknownControls, "");
  EXPECT_TRUE(HasRow(screen, std::string(kProceeding) + "done.")) << end.output;
  EXPECT_TRUE(HasRow(screen, c.outcome)) << end.output;
  for (const char* typed : {"abc", "xyz", "jkl", "^["})
    EXPECT_EQ(end.output.find(typed), std::string::npos) << typed << "\n" << end.output;
  EXPECT_TRUE(screen.cursorVisible);
  if (c.status == 0) {
    EXPECT_EQ(adapter->Wait(60), 0);
    EXPECT_EQ(Received(), contents_);
  } else {
    adapter.reset();  // ends qxemu, which reports what it saw
    EXPECT_NE(AdapterReport().find("cancelled by the sender"), std::string::npos)
        << AdapterReport();
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysTyped, ::testing::ValuesIn(kTyped),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnATerminal, TerminationDuringTheTransferCancelsItAndResetsTheAdapter) {
  auto adapter = StartAdapter();
  auto session = Start(adapter->firstLine());
  AwaitTransfer(*session);
  session->Signal(SIGTERM);
  SessionEnd end = session->Finish(10);
  ASSERT_TRUE(WIFEXITED(end.status)) << end.output;
  EXPECT_EQ(WEXITSTATUS(end.status), 1);
  EXPECT_TRUE(HasRow(ReplayOnScreen(end.output), kCancelled)) << end.output;
  adapter.reset();  // ends qxemu, which reports what it saw
  const std::string report = AdapterReport();
  const size_t cancel = report.find("cancelled by the sender");
  EXPECT_NE(cancel, std::string::npos) << report;
  // The factory reset is the last command the adapter received.
  const size_t reset = report.rfind("qxemu: command ");
  EXPECT_EQ(report.compare(reset, 19, "qxemu: command AT&F"), 0) << report;
}

TEST_F(OnATerminal, AHangUpDuringTheTransferDoesNotStopTheUpdate) {
  auto adapter = StartAdapter();
  auto session = Start(adapter->firstLine());
  AwaitTransfer(*session);
  session->HangUp();
  SessionEnd end = session->Finish(60);
  ASSERT_TRUE(WIFEXITED(end.status)) << end.status;
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
  EXPECT_EQ(adapter->Wait(60), 0);
  EXPECT_EQ(Received(), contents_);
}

TEST_F(OnATerminal, QuitDuringTheTransferEndsAtOnceWithEverythingRestored) {
  auto adapter = StartAdapter();
  // The device as the adapter's side left it, before the program sets it.
  const int device = open(adapter->firstLine().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(device, 0);
  struct termios before {};
  ASSERT_EQ(tcgetattr(device, &before), 0);

  auto session = Start(adapter->firstLine());
  AwaitTransfer(*session);
  session->Signal(SIGQUIT);
  SessionEnd end = session->Finish(10);
  ASSERT_TRUE(WIFSIGNALED(end.status)) << end.output;
  EXPECT_EQ(WTERMSIG(end.status), SIGQUIT);
  EXPECT_TRUE(SameSettings(session->Settings(), session->initial));
  const ScreenModel screen = ReplayOnScreen(end.output);
  EXPECT_TRUE(screen.cursorWasHidden);
  EXPECT_TRUE(screen.cursorVisible);
  struct termios after {};
  ASSERT_EQ(tcgetattr(device, &after), 0);
  EXPECT_TRUE(SameSettings(after, before));
  close(device);
}

}  // namespace
