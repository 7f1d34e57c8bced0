// The real-time runner carries a line peer's dialogue over a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <future>
#include <string>

#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "terminal_adapter.h"

namespace {

// Reads from fd until the text ends with tail; gives up after 5 s of silence.
std::string ReadUntil(int fd, const std::string& tail) {
  std::string text;
  while (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail)) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0)
      break;
    char c;
    if (read(fd, &c, 1) != 1)
      break;
    text += c;
  }
  return text;
}

void WriteText(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

class RunnerOnPty : public testing::Test {
 protected:
  RunnerOnPty() : runner_(pty_.master(), adapter_) {
    line_ = std::async(std::launch::async, [this] { return runner_.Run(); });
  }
  ~RunnerOnPty() override {
    runner_.Stop();
    line_.get();
  }
  int OpenHost() { return open(pty_.slavePath().c_str(), O_RDWR | O_NOCTTY); }

  TerminalAdapter adapter_;
  PseudoTerminal pty_;
  PtyRunner runner_;
  std::future<PtyRunner::End> line_;
};

TEST_F(RunnerOnPty, CarriesTheDialogueBothWays) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  WriteText(host, "ATE0\r\nATI8\r\n");
  EXPECT_EQ(ReadUntil(host, "3C\r\n\r\nOK\r\n"),
            "ATE0\r\r\nOK\r\n"
            "\r\nISDN PRODUCT NAME: QX-ISDN TA\r\nSOFTWARE REVISION: 3C\r\n\r\nOK\r\n");
  close(host);
}

TEST_F(RunnerOnPty, HostThatClosesAndReopensFindsTheAdapterStillThere) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  WriteText(host, "AT\r");
  EXPECT_EQ(ReadUntil(host, "OK\r\n"), "AT\r\r\nOK\r\n");
  close(host);

  host = OpenHost();
  ASSERT_GE(host, 0);
  WriteText(host, "AT\r");
  EXPECT_EQ(ReadUntil(host, "OK\r\n"), "AT\r\r\nOK\r\n");
  close(host);
}

TEST_F(RunnerOnPty, EightBitBytesPassUnchanged) {
  int host = OpenHost();
  ASSERT_GE(host, 0);
  std::string bytes = "AT";
  for (int b = 0x80; b <= 0xFF; ++b)
    bytes += static_cast<char>(b);
  bytes += "\x11\x13\x03\x7f\r";
  WriteText(host, bytes);
  EXPECT_EQ(ReadUntil(host, "ERROR\r\n"), bytes + "\r\nERROR\r\n");
  close(host);
}

}  // namespace
