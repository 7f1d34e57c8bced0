// An adapter that a killed run left in the middle of a batch: it waits for
// block data and sends nothing, so the probe does not find it waiting, and
// it takes the first command for more data. The cancel sequence after the
// unanswered first command brings it back; an adapter that answers is never
// sent one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"
#include "test_peers.h"
#include "ymodem_blocks.h"

namespace {

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

class InterruptedTransfer : public SimUpdate {
 protected:
  // Against the adapter as the test left it.
  int Run() { return RunAgainst(adapter_.get(), file_); }

  // What a killed run left on the line: the batch's header and its first
  // data block, and nothing after them.
  void LeftMidBatch() {
    settings_.faults.insert(Fault::kDownloadAtOpen);
    adapter_ = std::make_unique<TerminalAdapter>(settings_);
    const Bytes file(contents_.begin(), contents_.end());
    const Bytes sent =
        Join({Block(0, HeaderData("UPDATE.QX", file.size(), 0), 128), DataBlocks(file).front()});
    for (uint8_t byte : sent)
      adapter_->Input(0, byte);
    ASSERT_EQ(adapter_->mode(), AdapterMode::kReceiving);
  }
};

TEST_F(InterruptedTransfer, AdapterLeftMidBatchIsCancelledOnceAndThenTakesTheFile) {
  LeftMidBatch();
  EXPECT_EQ(Run(), 0) << sim::Transcript();
  EXPECT_EQ(FileReceived(*adapter_), contents_);
  const std::string host = sim::HostBytes();
  EXPECT_EQ(Count(host, CancelSequence()), 1u);
  const size_t cancel = host.find(CancelSequence());
  EXPECT_EQ(host.find("AT&FE0\\Q3\r\n"), cancel - std::string("AT&FE0\\Q3\r\n").size())
      << "the cancel did not follow the first command";
  EXPECT_EQ(host.find("AT&FE0\\Q3\r\n", cancel), cancel + CancelSequence().size())
      << "the first command was not tried again after the cancel";
}

TEST_F(InterruptedTransfer, AdapterThatAnswersIsSentNoCancel) {
  adapter_ = std::make_unique<TerminalAdapter>(settings_);
  EXPECT_EQ(Run(), 0) << sim::Transcript();
  EXPECT_EQ(sim::HostBytes().find(CancelSequence()), std::string::npos);
}

}  // namespace
