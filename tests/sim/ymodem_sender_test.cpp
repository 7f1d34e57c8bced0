// The sender's contract with its caller: options, progress records, results.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "scratch_dir.h"
#include "serial.h"
#include "sim.h"
#include "test_peers.h"
#include "ymodem.h"

namespace {

using std::string;

// Record is handed over as a plain function and gets no fixture object, so all it uses is static.
// Static members outlive a test, which is why SetUp clears the records and closeAt_ each time.
class YmodemSender : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    adapter_ = std::make_unique<TerminalAdapter>(Receiving());
    sim::AttachPeer(adapter_.get());
    port_ = PortOpenGreenleaf(COM2, 19200, 'N', 8, 1);
    ASSERT_GE(port_->status, 0);
    records_.clear();
    closeAt_ = -1;
  }
  void TearDown() override {
    port_->Close(port_);
    sim::Reset();
  }
  // The options are a list of ints that ends with 0.
  int16_t Send(const string& path) {
    return NewYmodemSendWithOptions(port_, path.c_str(), nullptr, Record,
                                    static_cast<int>(YMODEM_OPTION_STREAMING), 0);
  }
  // Keeps every record; pulls the port away once the byte count reaches closeAt_.
  static void Record(XferRecord* record) {
    records_.emplace_back(record->byteCount, record->fileLength);
    // A closeAt_ of -1 leaves the port open. Records without a file count -1, so they cannot set
    // off a limit of 0 or more.
    if (closeAt_ >= 0 && record->byteCount >= closeAt_)
      port_->Close(port_);
  }

  static std::vector<std::pair<int32_t, int32_t>> records_;
  static int32_t closeAt_;
  static PORT* port_;
  ScratchDir dir_;
  std::unique_ptr<TerminalAdapter> adapter_;
};

std::vector<std::pair<int32_t, int32_t>> YmodemSender::records_;
int32_t YmodemSender::closeAt_ = -1;
PORT* YmodemSender::port_ = nullptr;

// The byte count already includes the block about to go out: 2000 bytes make 1024 in block 1 and
// 976 in block 2, so the two records say 1024 and 2000.
TEST_F(YmodemSender, ProgressRecordsFollowTheBatch) {
  EXPECT_EQ(Send(dir_.Write("update.qx", Payload(2000))), 1);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {-1, 0},       // setting up the batch
      {-1, 0},       // setting up the file
      {-1, 0},       // before block 0
      {0, 2000},     // the file opened
      {1024, 2000},  // before block 1
      {2000, 2000},  // before block 2
      {-1, 0},       // before the end-of-batch block
  };
  EXPECT_EQ(records_, expected);
}

// With no peer the clock moves only in simulated time. One record comes before the waiting, then
// one for each second of the 100000 ms of silence; the further 1000 ms add none. As no receiver
// asked for a block, the cancel sequence is all that is sent.
TEST_F(YmodemSender, EverySilentSecondIsReportedAndTenOfThemAreAnError) {
  sim::AttachPeer(nullptr);
  EXPECT_EQ(Send(dir_.Write("update.qx", Payload(10))), XFER_TOO_MANY_ERRORS);
  EXPECT_EQ(sim::NowMs(), 100000 + 1000);
  EXPECT_EQ(records_.size(), 1u + 100u);
  EXPECT_EQ(sim::HostBytes(), CancelSequence());
}

// An empty list and a list with an extra option are both refused before the first record and the
// first byte.
TEST_F(YmodemSender, OnlyTheStreamingVariantIsOffered) {
  const string path = dir_.Write("update.qx", Payload(10));
  EXPECT_EQ(NewYmodemSendWithOptions(port_, path.c_str(), nullptr, Record, 0), XFER_BAD_OPTION);
  EXPECT_EQ(NewYmodemSendWithOptions(port_, path.c_str(), nullptr, Record,
                                     static_cast<int>(YMODEM_OPTION_STREAMING), 7, 0),
            XFER_BAD_OPTION);
  EXPECT_TRUE(records_.empty());
  EXPECT_EQ(sim::HostBytes(), "");
}

TEST_F(YmodemSender, ALineThatFailsEndsTheTransferAtOnce) {
  // The port closes inside the record before block 1. A clock still at 0 shows that the failure
  // was not waited out or retried over time, and the last record shows that no later block was
  // begun.
  closeAt_ = 1024;
  EXPECT_EQ(Send(dir_.Write("update.qx", Payload(5000))), XFER_LINE_FAILURE);
  EXPECT_EQ(sim::NowMs(), 0);
  EXPECT_EQ(records_.back().first, 1024);
}

TEST_F(YmodemSender, TheOutcomeGoesToTheStatusCallback) {
  // A lambda that becomes a plain function pointer cannot capture, so the texts are static and are
  // cleared in case the test is repeated.
  static std::vector<string> texts;
  texts.clear();
  // SetUp attached the old adapter by raw pointer and this assignment destroys it, so the new one
  // must be attached before anything is sent.
  adapter_ = std::make_unique<TerminalAdapter>(Receiving({Fault::kCancelAtStart}));
  sim::AttachPeer(adapter_.get());
  const string path = dir_.Write("update.qx", Payload(10));
  EXPECT_EQ(NewYmodemSendWithOptions(
                port_, path.c_str(), [](const char* text) { texts.emplace_back(text); }, Record,
                static_cast<int>(YMODEM_OPTION_STREAMING), 0),
            XFER_CANCELLED_BY_RECEIVER);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_FALSE(texts[0].empty());
}

}  // namespace
