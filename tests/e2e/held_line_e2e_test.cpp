// The real program on a terminal of its own against the adapter emulator at
// line speed: a terminal held by Ctrl-S, or the program stopped, for longer
// than the line's write limits, does not fail the transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "e2e_fixture.h"
#include "terminal_session.h"

namespace {

constexpr int kHeldSeconds = 45;

struct HoldCase {
  const char* name;
  void (*hold)(TerminalSession& session);
  void (*release)(TerminalSession& session);
};

const HoldCase kHolds[] = {
    {"CtrlS", [](TerminalSession& s) { s.Type("\x13"); },
     [](TerminalSession& s) { s.Type("\x11"); }},
    {"SigStop", [](TerminalSession& s) { s.Signal(SIGSTOP); },
     [](TerminalSession& s) { s.Signal(SIGCONT); }},
};

void PrintTo(const HoldCase& c, std::ostream* out) {
  *out << c.name;
}

class HeldDuringTheTransfer : public EndToEndTest, public ::testing::WithParamInterface<HoldCase> {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // Long enough at line speed that the hold falls into the transfer.
    contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(12000);
    file_ = dir_.Write("UPDATE.QX", contents_);
  }
};

TEST_P(HeldDuringTheTransfer, TheUpdateGoesOnWhenReleased) {
  const HoldCase& c = GetParam();
  StartAdapter();
  const Launch launch = Quendrix({"/c2", file_});
  TerminalSession session(launch.argv, TerminalSession::Options{launch.env, ""});
  // The first data block is under way: the file's share it carries shows.
  session.ReadUntil("Quendrix is proceeding...", 30000);
  session.ReadUntil(" 8%", 20000);
  c.hold(session);
  std::this_thread::sleep_for(std::chrono::seconds(kHeldSeconds));
  c.release(session);
  const ProcessEnd end = session.Finish(120);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  EXPECT_NE(end.out.find("Quendrix successfully completed."), std::string::npos) << end.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_TRUE(Received() == contents_);
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldDuringTheTransfer, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
