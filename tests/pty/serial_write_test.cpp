// The transmit side on a pseudo-terminal: what is accepted reaches the peer
// unchanged, a peer that reads nothing bounds the write, a hang-up ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "pseudo_terminal.h"
#include "same_settings.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kSlackMs = 1000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SerialWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(port_.get()->status, 0); }

  std::vector<uint8_t> Receive(size_t count) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[512];
    struct pollfd entry = {pty_.master(), POLLIN, 0};
    while (bytes.size() < count && poll(&entry, 1, 2000) == 1) {
      ssize_t n = read(pty_.master(), chunk, sizeof chunk);
      if (n <= 0)
        break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }
  PORT* port() { return port_.get(); }

  PseudoTerminal pty_;
  TestPort port_{pty_};
};

TEST_F(SerialWriteTest, AcceptedBytesReachThePeerUnchanged) {
  std::vector<uint8_t> all;
  for (int value = 0; value < 256; ++value)
    all.push_back(static_cast<uint8_t>(value));
  EXPECT_EQ(PortWrite(port(), all.data(), 256, 1000), 256);
  EXPECT_EQ(port()->count, 256);
  EXPECT_EQ(Receive(256), all);
}

TEST_F(SerialWriteTest, TheTransmitSideHoldsOneQueueAheadOfTheLine) {
  const std::vector<uint8_t> block(1 << 20, 'x');
  const Clock::time_point start = Clock::now();
  const int32_t accepted = PortWrite(port(), block.data(), 1 << 20, 300);
  const int64_t elapsed = MsSince(start);
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 300 + kSlackMs);
  // The queue of PORT_TRANSMIT_QUEUE characters, and what the line carried
  // meanwhile at 19200 baud, less what a wake-up late by a few milliseconds on
  // a busy machine leaves; a pseudo-terminal would take far more at once.
  EXPECT_GE(accepted, PORT_TRANSMIT_QUEUE + 300 * 1920 / 1000 - 10);
  EXPECT_LE(accepted, PORT_TRANSMIT_QUEUE + (elapsed + 1) * 1920 / 1000 + 1);

  // A limit of 0 takes only what fits at once: what left the line meanwhile.
  const Clock::time_point again = Clock::now();
  const int32_t more = PortWrite(port(), block.data(), 1024, 0);
  EXPECT_LE(more, (MsSince(again) + 1) * 1920 / 1000 + 1);
  EXPECT_LT(MsSince(again), kSlackMs);
}

TEST_F(SerialWriteTest, DrainWaitsForTheLineTimeOfWhatWasWritten) {
  const std::vector<uint8_t> bytes(960, 'd');  // half a second at 19200 baud
  ASSERT_EQ(PortWrite(port(), bytes.data(), 960, 1000), 960);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PortDrain(port(), 2000), SERIAL_OK);
  EXPECT_GE(MsSince(start), 490);
  EXPECT_EQ(PortDrain(port(), 0), SERIAL_OK);
}

TEST(SerialClose, LetsWhatIsOnItsWayReachThePeerFirst) {
  PseudoTerminal pty;
  PORT* port = OpenCom2(pty.path());
  ASSERT_GE(port->status, 0);
  const std::vector<uint8_t> bytes(960, 'c');
  ASSERT_EQ(PortWrite(port, bytes.data(), 960, 1000), 960);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(port->Close(port), SERIAL_OK);
  EXPECT_GE(MsSince(start), 490);
  std::vector<uint8_t> received(2000);
  struct pollfd entry = {pty.master(), POLLIN, 0};
  size_t got = 0;
  while (got < bytes.size() && poll(&entry, 1, 1000) == 1) {
    ssize_t n = read(pty.master(), received.data() + got, received.size() - got);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  EXPECT_EQ(got, bytes.size());
}

TEST_F(SerialWriteTest, WriteAfterThePeerClosedFailsAtOnce) {
  pty_.HangUp();
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const Clock::time_point start = Clock::now();
  const int32_t result = PortWrite(port(), bytes, 4, 5000);
  EXPECT_LT(result, 0);
  EXPECT_LT(MsSince(start), kSlackMs);
}

TEST_F(SerialWriteTest, TextIsWrittenWithoutItsTerminator) {
  EXPECT_EQ(WriteStringTimed(port(), "AT&F\r\n", -1, 1000), SERIAL_OK);
  const std::vector<uint8_t> received = Receive(6);
  EXPECT_EQ(std::string(received.begin(), received.end()), "AT&F\r\n");
}

}  // namespace
