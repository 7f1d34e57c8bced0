// Transfers to the adapter model's own receiver on the simulated line.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "modem.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"
#include "test_peers.h"
#include "timing.h"

namespace {

using std::string;

struct ModelCase {
  const char* name;
  size_t length;
  bool lineTiming;
  std::set<Fault> faults;
};

TEST(TransferToTheModel, TheReceivedFileEqualsTheOriginal) {
  const ModelCase cases[] = {
      {"one byte", 1, false, {}},
      {"blocks of both sizes", 5000, true, {}},
      {"checksum mode", 3000, false, {Fault::kStartsWithNak}},
      {"a stray character", 5000, false, {Fault::kStrayAfterBlock}},
  };
  ScratchDir dir;
  for (const ModelCase& c : cases) {
    sim::Reset();
    sim::SetLineTiming(c.lineTiming);
    AdapterSettings settings;
    settings.faults = c.faults;
    settings.faults.insert(Fault::kDownloadAtOpen);
    settings.faultBlock = 2;
    TerminalAdapter adapter(settings);
    sim::AttachPeer(&adapter);
    ASSERT_EQ(ModemOpen(1, 2), 1);
    const string content = Payload(c.length);
    EXPECT_EQ(ModemTransfer(dir.Write("UPDATE.QX", content).c_str()), 1) << c.name;
    Delay(1000);
    ASSERT_EQ(adapter.files().size(), 1u) << c.name;
    EXPECT_EQ(adapter.files()[0].header.name, "update.qx") << c.name;
    EXPECT_EQ(adapter.files()[0].header.length, static_cast<int64_t>(c.length)) << c.name;
    EXPECT_EQ(string(adapter.files()[0].data.begin(), adapter.files()[0].data.end()), content)
        << c.name;
    EXPECT_TRUE(adapter.batchComplete()) << c.name;
    ModemClose();
  }
}

TEST(TransferToTheModel, EveryFailedTransferEndsTheModelsBatch) {
  const struct {
    const char* name;
    Fault fault;
    bool senderCancelled;  // else the model cancelled first
  } cases[] = {{"EOT never answered", Fault::kNeverAnswersEot, true},
               {"a byte corrupted on the line", Fault::kCorruptByte, false},
               {"CAN after a block", Fault::kCanAfterBlock, false}};
  ScratchDir dir;
  for (const auto& c : cases) {
    sim::Reset();
    AdapterSettings settings;
    settings.faults = {Fault::kDownloadAtOpen, c.fault};
    settings.corruptByte = 700;
    TerminalAdapter adapter(settings);
    sim::AttachPeer(&adapter);
    ASSERT_EQ(ModemOpen(1, 2), 1);
    EXPECT_EQ(ModemTransfer(dir.Write("update.qx", Payload(3000)).c_str()), 0) << c.name;
    EXPECT_EQ(adapter.cancelSeen(), c.senderCancelled) << c.name;
    EXPECT_EQ(adapter.receiverCancelled(), !c.senderCancelled) << c.name;
    EXPECT_FALSE(adapter.batchComplete()) << c.name;
    EXPECT_EQ(adapter.mode(), AdapterMode::kCommand) << c.name;
    ModemClose();
  }
}

}  // namespace
