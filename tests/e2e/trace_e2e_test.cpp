// The trace for support (QUENDRIX_TRACE) written by the real program against
// the adapter emulator: the whole session with the password nowhere in it,
// and everything up to a kill.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"
#include "lock_files.h"

namespace {

// The records without their times, after checking that each line has its
// time and that the times never go back.
std::vector<std::string> Bodies(const std::string& trace) {
  const std::regex record(" *([0-9]+)\\.([0-9]{3}) (.*)");
  std::vector<std::string> bodies;
  long lastMs = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch parts;
    EXPECT_TRUE(std::regex_match(line, parts, record)) << line;
    if (parts.empty())
      continue;
    const long ms = std::stol(parts[1]) * 1000 + std::stol(parts[2]);
    EXPECT_GE(ms, lastMs) << line;
    lastMs = ms;
    bodies.push_back(parts[3]);
  }
  return bodies;
}

// Whether bodies hold a record that begins with each of wanted, in this order.
bool InOrder(const std::vector<std::string>& bodies, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& body : bodies) {
    if (next < wanted.size() && body.rfind(wanted[next], 0) == 0)
      ++next;
  }
  return next == wanted.size();
}

class TraceEndToEnd : public EndToEndTest {
 protected:
  Launch Traced() const {
    Launch launch = Quendrix({"/c2", file_});
    launch.env.push_back({"QUENDRIX_TRACE", TracePath()});
    return launch;
  }
  std::string TracePath() const { return dir_.Path("session.trace"); }
};

struct PasswordPath {
  const char* name;
  std::vector<std::string> adapterFlags;
  std::string setting;  // QUENDRIX_PASSWORD; empty: not set
  std::string secret;   // the password the update uses
  std::string masked;   // the record that shows where it went
};

const PasswordPath kPasswordPaths[] = {
    {"ReadFromTheAdapter",
     {"--password", "Adapter7Secret"},
     "",
     "Adapter7Secret",
     "< \"\\n********\""},
    {"SetFromTheSetting", {}, "Setting9Secret", "Setting9Secret", "> \"AT%P1=********\\r\\n\""},
    {"TheBuiltInDefault", {}, "", "KAPRIVON", "> \"AT%P1=********\\r\\n\""},
};

void PrintTo(const PasswordPath& p, std::ostream* out) {
  *out << p.name;
}

class TracedUpdate : public TraceEndToEnd, public ::testing::WithParamInterface<PasswordPath> {};

TEST_P(TracedUpdate, RecordsTheWholeSessionWithThePasswordNowhere) {
  const PasswordPath& p = GetParam();
  StartAdapter(p.adapterFlags);
  Launch launch = Traced();
  if (!p.setting.empty())
    launch.env.push_back({"QUENDRIX_PASSWORD", p.setting});
  ProcessEnd run = RunProcess(launch, 120);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  const std::string trace = ReadWhole(TracePath());
  EXPECT_EQ(trace.find(p.secret), std::string::npos) << trace;
  const std::vector<std::string> bodies = Bodies(trace);
  EXPECT_TRUE(InOrder(bodies,
                      {
                          "file " + file_ + ": method QUENDRIX YG, product QX-ISDN TA",
                          "port COM2: " + device_ + " (set by QUENDRIX_COM2), 19200 8N1 RTS/CTS",
                          "probe \"",
                          "> \"AT&F",
                          "< \"\\nISDN PRODUCT NAME: QX-ISDN TA\"",
                          "< \"\\nSOFTWARE REVISION: 3C\"",
                          p.masked,
                          "> \"AT$Y=********\\r\\n\"",
                          "< \"\\nREADY\"",
                          "message 14",
                          "block 0: the header of " + file_,
                          "block 1: 1024 bytes at 0",
                          "block 3: 1024 bytes at 2048",
                          "EOT sent",
                          "EOT answered ACK",
                          "block 0: the end of the batch",
                          "transfer result 1, batch sent",
                          "> \"AT\\r\\n\"",
                          "< \"\\nOK\"",
                          "message 13",
                          "update completed",
                          "exit status 0",
                      }))
      << trace;
  EXPECT_EQ(bodies.back(), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(Passwords, TracedUpdate, ::testing::ValuesIn(kPasswordPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// A program killed in the middle of the transfer has left every record up
// to then, each whole.
TEST_F(TraceEndToEnd, AKillLeavesEverythingUpToIt) {
  file_ = dir_.Write("UPDATE.QX", UpdateHeader("QX-ISDN TA", "3D") + Payload(30000));
  StartAdapter();
  ChildProcess program(Traced());
  std::string trace;
  for (int tenth = 0; tenth < 600 && trace.find("block 2: ") == std::string::npos; ++tenth) {
    usleep(100000);
    trace = ReadWhole(TracePath());
  }
  ASSERT_NE(trace.find("block 2: "), std::string::npos) << trace;
  program.Signal(SIGKILL);
  EXPECT_EQ(program.Wait().signal, SIGKILL);
  // The lock file a kill leaves, which the next run would replace.
  unlink(LockFilePath(device_).c_str());
  trace = ReadWhole(TracePath());
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  const std::vector<std::string> bodies = Bodies(trace);
  EXPECT_TRUE(InOrder(bodies, {"port COM2: ", "> \"AT$Y=********\\r\\n\"", "block 0: the header",
                               "block 1: 1024 bytes at 0", "block 2: 1024 bytes at 1024"}))
      << trace;
  EXPECT_EQ(bodies.back().rfind("block ", 0), 0u) << trace;
}

}  // namespace
