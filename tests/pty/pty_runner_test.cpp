// The real-time runner carries a line peer's dialogue over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "terminal_adapter.h"

namespace {

// Reads from fd until the text ends with tail; gives up after 5 s of silence.
std::string ReadUntil(int fd, const std::string& tail) {
  std::string text;
  // The length is checked first, as the unsigned subtraction would wrap on a text shorter than the
  // tail and compare would throw.
  while (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail)) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0)
      break;
    char c;
    // One byte at a time, so nothing after the tail is taken and a later call starts right behind
    // it.
    if (read(fd, &c, 1) != 1)
      break;
    text += c;
  }
  return text;
}

// Tests wait for this whole text, so the "OK" that answers an earlier command cannot end the read
// too soon.
const std::string kIdentification =
    "\r\nISDN PRODUCT NAME: QX-ISDN TA\r\nSOFTWARE REVISION: 3C\r\n\r\nOK\r\n";

void WriteText(int fd, const std::string& text) {
  // A failed ASSERT returns only from this helper; the calling test is marked failed but runs on.
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// The adapter, noting when each of the host's bytes reached it.
class StampedAdapter : public TerminalAdapter {
 public:
  void Input(int64_t timeUs, uint8_t byte) override {
    // Runs on the runner's thread, so a test may read the stamps only after StopLine.
    stamps.push_back(timeUs);
    TerminalAdapter::Input(timeUs, byte);
  }
  std::vector<int64_t> stamps;
};

class PtyLine {
 protected:
  explicit PtyLine(int64_t byteNs, int64_t wanderNs = 0)
      : runner_(pty_.master(), adapter_, byteNs, wanderNs) {
    line_ = std::async(std::launch::async, [this] { return runner_.Run(); });
  }
  ~PtyLine() { StopLine(); }
  int OpenHost() { return open(pty_.path().c_str(), O_RDWR | O_NOCTTY); }
  // After this the adapter belongs to the test thread alone.
  void StopLine() {
    if (!line_.valid())
      return;
    runner_.Stop();
    line_.get();
  }

  StampedAdapter adapter_;
  PseudoTerminal pty_{PseudoTerminal::ForLinePeer()};
  PtyRunner runner_;
  std::future<PtyRunner::End> line_;
};

// Every dialogue holds with instant bytes and at line speed alike.
class RunnerOnPty : public testing::TestWithParam<int64_t>, public PtyLine {
 protected:
  // GoogleTest sets the parameter before it builds the fixture, so it can be read here.
  RunnerOnPty() : PtyLine(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(ByteTime, RunnerOnPty, testing::Values(int64_t{0}, kLineByteNs),
                         [](const testing::TestParamInfo<int64_t>& info) {
                           return info.param == 0 ? "Instant" : "LineSpeed";
                         });

TEST_P(RunnerOnPty, CarriesTheDialogueBothWays) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  WriteText(host, "ATE0\r\nATI8\r\n");
  // "ATE0\r" comes back as echo, followed by its OK. It switches the echo off, so "ATI8" is
  // missing from what is read.
  EXPECT_EQ(ReadUntil(host, kIdentification), "ATE0\r\r\nOK\r\n" + kIdentification);
  close(host);
}

TEST_P(RunnerOnPty, HostThatClosesAndReopensFindsTheAdapterStillThere) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  WriteText(host, "AT\r");
  EXPECT_EQ(ReadUntil(host, "OK\r\n"), "AT\r\r\nOK\r\n");
  close(host);

  // Closing the last host descriptor appears as a hangup on the Linux master side, and the runner
  // has to carry on past it.
  host = OpenHost();
  ASSERT_GE(host, 0);
  WriteText(host, "AT\r");
  EXPECT_EQ(ReadUntil(host, "OK\r\n"), "AT\r\r\nOK\r\n");
  close(host);
}

TEST_P(RunnerOnPty, EightBitBytesPassUnchanged) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  std::string bytes = "AT";
  for (int b = 0x80; b <= 0xFF; ++b)
    bytes += static_cast<char>(b);
  // These bytes are XON, XOFF, interrupt and erase to a terminal in its usual modes, so they come
  // back unchanged only if it passes everything through. The CR ends the command.
  bytes += "\x11\x13\x03\x7f\r";
  WriteText(host, bytes);
  EXPECT_EQ(ReadUntil(host, "ERROR\r\n"), bytes + "\r\nERROR\r\n");
  close(host);
}

class RunnerAtLineSpeed : public testing::Test, public PtyLine {
 protected:
  RunnerAtLineSpeed() : PtyLine(kLineByteNs) {}
};

TEST_F(RunnerAtLineSpeed, HostBytesReachThePeerOneByteTimeApart) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  const std::string sent = "ATE0\rATI8\r";
  // Read before the write, so that the times measured from it cannot come out too short.
  int64_t writtenUs = runner_.NowUs();
  WriteText(host, sent);
  EXPECT_EQ(ReadUntil(host, kIdentification), "ATE0\r\r\nOK\r\n" + kIdentification);
  close(host);
  // Ends the runner's thread, which appends to the stamps, before they are read.
  StopLine();

  const std::vector<int64_t>& stamps = adapter_.stamps;
  ASSERT_EQ(stamps.size(), sent.size());
  // Starts at 1 because each step compares a byte with the one before; dividing by 1000 turns
  // nanoseconds into the stamps' microseconds.
  for (size_t i = 1; i < stamps.size(); ++i)
    EXPECT_GE(stamps[i] - stamps[i - 1], kLineByteNs / 1000) << "byte " << i;
  // All ten bytes need their time on the line, so the last arrives at least ten byte times after
  // the write began.
  EXPECT_GE(stamps.back() - writtenUs, int64_t(sent.size()) * kLineByteNs / 1000);
}

TEST_F(RunnerAtLineSpeed, AnswerReachesTheHostNoFasterThanTheLine) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  int64_t writtenUs = runner_.NowUs();
  WriteText(host, "ATI8\r");
  const std::string answer = "ATI8\r" + kIdentification;
  EXPECT_EQ(ReadUntil(host, kIdentification), answer);
  // The echo and the answer each take their time on the line towards the host.
  EXPECT_GE(runner_.NowUs() - writtenUs, int64_t(answer.size()) * kLineByteNs / 1000);
  close(host);
}

// A line off its nominal speed, and a drain that wanders from its line:
// each byte stays within the wander of where the line's own time puts it.
struct OffLine {
  const char* name;
  double percent;
  int64_t wanderMs;
};

class RunnerOffTheLine : public testing::TestWithParam<OffLine>, public PtyLine {
 protected:
  RunnerOffTheLine()
      : PtyLine(PtyRunner::ByteNsAt(GetParam().percent), GetParam().wanderMs * 1000000) {}
};

INSTANTIATE_TEST_SUITE_P(Lines, RunnerOffTheLine,
                         testing::Values(OffLine{"Slow", 99.5, 0}, OffLine{"Fast", 100.5, 0},
                                         OffLine{"Wandering", 100, 20}),
                         [](const testing::TestParamInfo<OffLine>& info) {
                           return info.param.name;
                         });

TEST_P(RunnerOffTheLine, BytesKeepTheirLinesTime) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  // Four stretches of the drain; no line end, so the adapter only echoes.
  const std::string sent(2048, 'A');
  WriteText(host, sent);
  const int64_t byteUs = PtyRunner::ByteNsAt(GetParam().percent) / 1000;
  const int64_t lineUs = int64_t(sent.size()) * PtyRunner::ByteNsAt(GetParam().percent) / 1000;
  usleep(static_cast<useconds_t>(lineUs + GetParam().wanderMs * 1000 + 200000));
  close(host);
  StopLine();

  const std::vector<int64_t>& stamps = adapter_.stamps;
  ASSERT_EQ(stamps.size(), sent.size());
  const int64_t wanderUs = GetParam().wanderMs * 1000;
  int64_t farthestUs = 0;
  for (size_t i = 1; i < stamps.size(); ++i) {
    const int64_t offUs =
        stamps[i] - (stamps[0] + int64_t(i) * PtyRunner::ByteNsAt(GetParam().percent) / 1000);
    farthestUs = std::max(farthestUs, std::abs(offUs));
    ASSERT_LE(std::abs(offUs), 2 * wanderUs + 2000) << "byte " << i;
  }
  if (wanderUs > 0)
    EXPECT_GT(farthestUs, wanderUs / 10);
  else
    EXPECT_NEAR(stamps.back() - stamps.front(), lineUs - byteUs, 2000);
}

}  // namespace
