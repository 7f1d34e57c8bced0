// The real program on a terminal of its own: its bell comes in order with
// its text, and a terminal held by Ctrl-S while the port is open holds
// nothing of the dialogue, the transfer, the restart poll or the close; the
// screen is whole once the terminal is released.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "screen_model.h"
#include "terminal_session.h"

namespace {

class HeldTerminal : public EndToEndTest {
 protected:
  std::unique_ptr<TerminalSession> OnTerminal() {
    const Launch launch = Quendrix({"/c2", file_});
    return std::make_unique<TerminalSession>(launch.argv, TerminalSession::Options{launch.env, ""});
  }
};

bool HasRow(const ScreenModel& screen, const std::string& text) {
  for (const std::string& row : screen.rows) {
    if (row.find(text) != std::string::npos)
      return true;
  }
  return false;
}

TEST_F(HeldTerminal, TheBellOfAFailedRunFollowsTheText) {
  device_ = dir_.Path("no-such-device");
  auto session = OnTerminal();
  const ProcessEnd end = session->Finish(30);
  EXPECT_EQ(end.exitCode, 1) << end.out;
  const size_t bell = end.out.find('\a');
  ASSERT_NE(bell, std::string::npos) << end.out;
  EXPECT_GT(bell, end.out.find("Reading terminal adapter parameters...")) << end.out;
  EXPECT_GT(bell, end.out.find("QUENDRIX 1.3")) << end.out;
}

TEST_F(HeldTerminal, CtrlSWhileThePortIsOpenHoldsNothingOfTheUpdate) {
  StartAdapter();
  auto session = OnTerminal();
  ASSERT_NE(session->ReadUntil("Reading terminal adapter parameters...", 30000)
                .find("Reading terminal adapter parameters..."),
            std::string::npos);
  // The port is open, and the probe listens for a few seconds.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  session->Type("\x13");
  // The whole update, the factory reset at the close included, goes by while
  // the terminal takes nothing.
  EXPECT_EQ(AdapterEnds(90), 0) << AdapterReport();
  EXPECT_TRUE(Received() == contents_);
  const std::string report = AdapterReport();
  EXPECT_NE(report.find("qxemu: command AT&F\nqxemu: received"), std::string::npos) << report;
  session->Type("\x11");
  const ProcessEnd end = session->Finish(60);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  const ScreenModel screen = ReplayOnScreen(end.out);
  EXPECT_TRUE(HasRow(screen, "Quendrix is proceeding...done.")) << end.out;
  EXPECT_TRUE(HasRow(screen, "Please wait while the terminal adapter reinitializes...done."))
      << end.out;
  EXPECT_TRUE(HasRow(screen, "Quendrix successfully completed.")) << end.out;
  EXPECT_NE(end.out.find("quendrix: after its restart the adapter reports"), std::string::npos)
      << end.out;
}

}  // namespace
