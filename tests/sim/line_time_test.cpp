// The line's own time on the simulated line at 19200 baud: what the sender
// counts as sent, and every wait after a write, follow the bytes on the line.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "keyboard.h"
#include "modem.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"
#include "test_peers.h"
#include "timing.h"
#include "ymodem.h"

namespace {

using std::string;

constexpr int64_t kHeaderBytes = 133;
constexpr int64_t kBlockBytes = 1029;

// Host bytes that have reached the far end by now.
int64_t HostBytesOnTheLine() {
  int64_t count = 0;
  for (const sim::LineByte& b : sim::LineLog())
    count += b.fromHost ? 1 : 0;
  return count;
}

int64_t largestLead = 0;

// The sender's lead over the line, in line bytes, for a file of whole
// 1024-byte blocks: the blocks it counts as sent against what has arrived.
void RecordLead(XferRecord* record) {
  if (record->byteCount <= 0)
    return;
  const int64_t counted = kHeaderBytes + record->byteCount / 1024 * kBlockBytes;
  largestLead = std::max(largestLead, counted - HostBytesOnTheLine());
}

class LineTime : public SimUpdate {
 protected:
  void SetUp() override {
    SimUpdate::SetUp();
    sim::SetLineTiming(true);
  }
  void TearDown() override {
    SimUpdate::TearDown();
    ModemClose();
    sim::Reset();
  }
};

TEST_F(LineTime, TheSenderStaysAtMostOneBlockAheadOfTheLine) {
  TerminalAdapter adapter(Receiving());
  sim::AttachPeer(&adapter);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  const string content = Payload(30 * 1024);
  largestLead = 0;
  EXPECT_EQ(NewYmodemSendWithOptions(sim::OpenPort(), dir_.Write("update.qx", content).c_str(),
                                     nullptr, RecordLead, int{YMODEM_OPTION_STREAMING}, 0),
            1);
  EXPECT_EQ(FileReceived(adapter), content);
  // No more than the transmit buffer holds...
  EXPECT_LE(largestLead, PORT_TRANSMIT_QUEUE);
  // ...and a whole block, or the line would wait for the sender between blocks.
  EXPECT_GE(largestLead, kBlockBytes);
}

TEST_F(LineTime, AfterEscapeTheAdapterTakesTheCancelAtABlockAndTheResetASecondLater) {
  TerminalAdapter adapter(Receiving());
  sim::AttachPeer(&adapter);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  sim::QueueKeys(2500, {KEY_ESCAPE});
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", Payload(20000)).c_str()), 0);
  ASSERT_EQ(ModemClose(), 1);

  const HostLine line = SentBytes();
  const string& host = line.bytes;
  const std::vector<int64_t>& times = line.timesUs;
  const size_t cancel = host.find(CancelSequence());
  ASSERT_NE(cancel, string::npos);
  EXPECT_EQ((cancel - kHeaderBytes) % kBlockBytes, 0u) << cancel;
  const size_t reset = host.find("AT&F\r\n", cancel);
  ASSERT_EQ(reset, cancel + CancelSequence().size());
  EXPECT_GE(times[reset] - times[reset - 1], 1000000);
  EXPECT_TRUE(adapter.cancelSeen());
  EXPECT_FALSE(adapter.receiverCancelled());
  // Back in command mode, it answers the reset.
  const string answer = sim::AdapterBytes();
  EXPECT_EQ(answer.substr(answer.size() - 6), "\r\nOK\r\n");
}

TEST_F(LineTime, TheAnswerToEndOfFileIsAwaitedFromWhenItLeftTheLine) {
  TerminalAdapter adapter(Receiving({Fault::kNeverAnswersEot}));
  sim::AttachPeer(&adapter);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", Payload(5000)).c_str()), 0);
  const std::vector<int64_t>& eots = adapter.receiver().endOfFileTimesUs();
  ASSERT_EQ(eots.size(), 10u);
  // The first one left the line behind a whole queue of blocks: its ten
  // seconds count from then, as every other's do.
  for (size_t i = 1; i < eots.size(); ++i)
    EXPECT_NEAR(eots[i] - eots[i - 1], 10000000 + 521, 2) << i;
}

}  // namespace
