// The simulated line itself: the other tests lean on its timing.
#include <gtest/gtest.h>

#include "serial.h"
#include "sim.h"
#include "sim_update.h"
#include "timing.h"

namespace {

// Answers every byte with the same byte after a fixed delay.
class EchoPeer : public LinePeer {
 public:
  explicit EchoPeer(int64_t delayUs) : delayUs_(delayUs) {}
  // The answer is queued with its future time at once, so this peer needs no timer and AdvanceTo
  // has nothing to do.
  void Input(int64_t timeUs, uint8_t byte) override { Emit(timeUs + delayUs_, byte); }
  void AdvanceTo(int64_t) override {}
  int64_t NextTimerUs() const override { return kNever; }

 private:
  int64_t delayUs_;
};

class SimLine : public ::testing::Test {
 protected:
  // The tests start at virtual time 0 with the port open; ASSERT_GE stops a test whose port failed
  // to open.
  void SetUp() override {
    sim::Reset();
    sim::AttachPeer(&peer_);
    port_ = PortOpenGreenleaf(COM2, 19200, 'N', 8, 1);
    ASSERT_GE(port_->status, 0);
  }
  // In microseconds: the echo comes 5 ms after the byte.
  EchoPeer peer_{5000};
  PORT* port_ = nullptr;
};

TEST_F(SimLine, AnswerArrivesAfterThePeersDelay) {
  ASSERT_EQ(WriteStringTimed(port_, "x", -1, 1000), 0);
  EXPECT_EQ(ReadCharTimed(port_, 1000), 'x');
  // Line timing is off here, so the byte itself costs no time and the 5 ms are the peer's delay
  // alone.
  EXPECT_EQ(sim::NowMs(), 5);
}

TEST_F(SimLine, TimedReadWaitsTheWholeLimit) {
  EXPECT_EQ(ReadCharTimed(port_, 2500), SERIAL_TIMEOUT);
  EXPECT_EQ(sim::NowMs(), 2500);
}

TEST_F(SimLine, LineTimingCostsTenBitsAByte) {
  sim::SetLineTiming(true);
  const uint8_t block[1000] = {};
  ASSERT_EQ(PortWrite(port_, block, 1000, 0), 1000);
  Delay(1000);
  const std::vector<int64_t> sent = SentBytes().timesUs;
  ASSERT_EQ(sent.size(), 1000u);
  EXPECT_NEAR(sent[999], 1000 * 520.833, 1.0);
}

// With CTS low until 5000 ms nothing leaves the queue. The first write fills it and gives up on
// the remaining 50 bytes at its limit of 1000 ms; the second has a longer limit and finishes when
// CTS rises.
TEST_F(SimLine, CtsLowHoldsTheTransmitBufferFull) {
  sim::HoldCtsLow(0, 5000);
  std::string big(PORT_TRANSMIT_QUEUE + 50, 'a');
  EXPECT_EQ(PortWrite(port_, reinterpret_cast<const uint8_t*>(big.data()), PORT_TRANSMIT_QUEUE + 50,
                      1000),
            PORT_TRANSMIT_QUEUE);
  EXPECT_EQ(sim::NowMs(), 1000);
  EXPECT_TRUE(sim::HostBytes().empty());
  EXPECT_EQ(PortWrite(port_, reinterpret_cast<const uint8_t*>(big.data()), 50, 10000), 50);
  EXPECT_EQ(sim::NowMs(), 5000);
}

TEST_F(SimLine, ClearDiscardsOnlyWhatHasArrived) {
  ASSERT_EQ(WriteStringTimed(port_, "ab", -1, 1000), 0);
  // Both echoes are due at 5 ms, so they are in the receive buffer when it is cleared.
  Delay(5);
  ClearRXBuffer(port_);
  EXPECT_EQ(ReadCharTimed(port_, 100), SERIAL_TIMEOUT);
}

TEST(SimPort, OneOpenPortAtATimeAndMissingPortsFail) {
  sim::Reset();
  sim::SetPortPresent(COM3, false);
  EXPECT_LT(PortOpenGreenleaf(COM3, 19200, 'N', 8, 1)->status, 0);
  PORT* port = PortOpenGreenleaf(COM1, 19200, 'N', 8, 1);
  ASSERT_GE(port->status, 0);
  EXPECT_LT(PortOpenGreenleaf(COM1, 19200, 'N', 8, 1)->status, 0);
  port->Close(port);
  EXPECT_FALSE(sim::Port().open);
  // The PORT structure can still be used after Close; reading from it reports the closed port
  // instead of timing out.
  EXPECT_EQ(ReadCharTimed(port, 10), SERIAL_PORT_NOT_OPEN);
}

}  // namespace
