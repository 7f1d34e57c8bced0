// The adapter's CTS as a terminal server reports it: pyserial's RFC 2217
// server with a CTS the test sets (low at the start, lowered and raised by
// signals) holds every write, as a device's CTS does; ser2net in front of a
// pseudo-terminal, which sees no modem lines, holds nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

#include "through_terminal_server.h"

namespace {

constexpr char kHeldNothing[] = "sent while CTS was low: 0 bytes\n";

class CtsFromTheServer : public ThroughTerminalServer {
 protected:
  // pyserial's server with the adapter's cable: DSR and CD up, CTS as given.
  void StartServerWithCts(const char* cts) {
    ASSERT_EQ(access(kPyserialServer, X_OK), 0);
    StartListener(
        {"/usr/bin/python3", kPyserialServer, device_, std::to_string(port_), "--cts", cts},
        "pyserial.out");
  }

  // The program through it, with a trace.
  std::unique_ptr<ChildProcess> StartUpdate() {
    Launch launch = Update("rfc2217://" + Address());
    launch.env.push_back({"QUENDRIX_TRACE", dir_.Path("trace")});
    return std::make_unique<ChildProcess>(launch);
  }

  // What the server said, once it has ended after the program's connection.
  std::string ServerSaid() {
    server_->Wait(10);
    return ReadWhole(dir_.Path("pyserial.out"));
  }

  std::string Trace() const { return ReadWhole(dir_.Path("trace")); }
};

struct LowFromTheStart {
  const char* name;
  int raisedAfterSeconds;  // -1: never
  int status;
  const char* shown;  // on standard output
};

const LowFromTheStart kLowFromTheStart[] = {
    // As on a device whose CTS never rises: no answer to anything.
    {"NeverRaised", -1, 1, "The terminal adapter at COM2 is not responding."},
    // Well after the first command was due: the first look listens for 6 s.
    {"RaisedAfterTenSeconds", 10, 0, "Quendrix successfully completed."},
};

void PrintTo(const LowFromTheStart& c, std::ostream* out) {
  *out << c.name;
}

class CtsLowFromTheStart : public CtsFromTheServer,
                           public ::testing::WithParamInterface<LowFromTheStart> {};

TEST_P(CtsLowFromTheStart, NothingReachesTheLineUntilItRises) {
  const LowFromTheStart& c = GetParam();
  StartAdapter();
  StartServerWithCts("low");
  std::unique_ptr<ChildProcess> program = StartUpdate();
  if (c.raisedAfterSeconds >= 0) {
    std::this_thread::sleep_for(std::chrono::seconds(c.raisedAfterSeconds));
    server_->Signal(SIGUSR2);
  }
  // The dialogue's own limits end it, as on a device.
  const ProcessEnd end = program->Wait(90);
  EXPECT_EQ(end.exitCode, c.status) << end.out << end.err;
  EXPECT_NE(end.out.find(c.shown), std::string::npos) << end.out;
  const std::string said = ServerSaid();
  EXPECT_NE(said.find(kHeldNothing), std::string::npos) << said;
  EXPECT_NE(Trace().find("terminal server " + Address() + ": CTS low, nothing leaves"),
            std::string::npos);
  if (c.status == 0) {
    EXPECT_EQ(AdapterEnds(), 0);
    EXPECT_EQ(Received(), contents_);
    return;
  }
  EXPECT_NE(end.err.find("quendrix: nothing came back on rfc2217://" + Address() +
                         " since it was opened\n"),
            std::string::npos)
      << end.err;
  EXPECT_EQ(end.out.find("successfully"), std::string::npos) << end.out;
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

INSTANTIATE_TEST_SUITE_P(Raises, CtsLowFromTheStart, ::testing::ValuesIn(kLowFromTheStart),
                         [](const auto& info) { return std::string(info.param.name); });

// CTS dropped during the transfer for longer than the rest of the image
// takes on the line: the transfer waits and then completes.
TEST_F(CtsFromTheServer, ADropDuringTheTransferPausesIt) {
  constexpr int kHeldSeconds = 5;
  // Bytes the line carries in a second at 19200 8N1.
  constexpr int kLinePerSecond = 1920;
  // Long enough at line speed that the rest outlasts the hold.
  contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(12000);
  file_ = dir_.Write("UPDATE.QX", contents_);
  StartAdapter();
  StartServerWithCts("high");
  auto session = OnATerminal("rfc2217://" + Address());
  session->ReadUntil("Quendrix is proceeding...", 30000);
  session->ReadUntil(" 8%", 20000);
  server_->Signal(SIGUSR1);
  std::this_thread::sleep_for(std::chrono::seconds(kHeldSeconds));
  server_->Signal(SIGUSR2);
  const ProcessEnd end = session->Finish(120);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  EXPECT_NE(end.out.find("Quendrix successfully completed."), std::string::npos) << end.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_TRUE(Received() == contents_);
  // What was on its way when the drop was told, not the line's worth of the
  // hold that an unheld sender would have sent.
  const std::string said = ServerSaid();
  const std::string count = "sent while CTS was low: ";
  const size_t at = said.find(count);
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_LT(std::stoi(said.substr(at + count.size())), kHeldSeconds * kLinePerSecond / 2) << said;
}

// ser2net in front of a pseudo-terminal reports every modem line low and
// none changed: it sees no modem lines, and the update goes unheld.
TEST_F(CtsFromTheServer, AServerWithoutModemLinesHoldsNothing) {
  StartAdapter();
  StartServer("telnet(rfc2217)");
  const ProcessEnd end = StartUpdate()->Wait(120);
  EXPECT_EQ(end.exitCode, 0) << end.out << end.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("terminal server " + Address() +
                       " reports every modem line low and none changed: it sees no modem lines"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("CTS low"), std::string::npos) << trace;
}

}  // namespace
