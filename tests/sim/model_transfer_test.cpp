// Transfers to the adapter model's own receiver on the simulated line.
#include <ostream>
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
  int straysAfterBlocks;  // a stray character after each of the first that many data blocks
};

void PrintTo(const ModelCase& c, std::ostream* out) {
  *out << c.name;
}

const ModelCase kModelCases[] = {
    {"OneByte", 1, false, {}, 0},
    {"BlocksOfBothSizes", 5000, true, {}, 0},
    {"ChecksumMode", 3000, false, {Fault::kStartsWithNak}, 0},
    {"AStrayCharacter", 5000, false, {Fault::kStrayAfterBlock}, 0},
    // Each block that goes through clears the file's count of errors, so
    // strays spread over the file never reach its limit of ten.
    {"AStrayCharacterAfterEachOfTwelveBlocks", 14000, false, {}, 12},
};

class TransferToTheModel : public ::testing::TestWithParam<ModelCase> {};

// Sends a payload from a scratch file through ModemTransfer and compares the name, length and
// bytes the model's receiver collected with what was written to disk.
TEST_P(TransferToTheModel, TheReceivedFileEqualsTheOriginal) {
  const ModelCase& c = GetParam();
  ScratchDir dir;
  sim::Reset();
  sim::SetLineTiming(c.lineTiming);
  AdapterSettings settings;
  settings.faults = c.faults;
  // Added to every row, because this test sends no command that would start the receiver before
  // the transfer.
  settings.faults.insert(Fault::kDownloadAtOpen);
  settings.faultBlock = 2;
  Additions additions;
  additions.straysAfterBlocks = c.straysAfterBlocks;
  AddingLine line(settings, additions);
  // A reference into line, which must outlive it: the checks after ModemClose still read the
  // received files through it.
  const TerminalAdapter& adapter = line.adapter();
  sim::AttachPeer(&line);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  const string content = Payload(c.length);
  EXPECT_EQ(ModemTransfer(dir.Write("UPDATE.QX", content).c_str()), 1);
  Delay(1000);
  ModemClose();
  // An ASSERT, because the lines below index files()[0] and would read past an empty list.
  ASSERT_EQ(adapter.files().size(), 1u);
  // The file goes to disk as UPDATE.QX inside a scratch directory, so this also checks that the
  // header carries the bare name in lower case.
  EXPECT_EQ(adapter.files()[0].header.name, "update.qx");
  EXPECT_EQ(adapter.files()[0].header.length, static_cast<int64_t>(c.length));
  EXPECT_EQ(string(adapter.files()[0].data.begin(), adapter.files()[0].data.end()), content);
  EXPECT_TRUE(adapter.batchComplete());
}

INSTANTIATE_TEST_SUITE_P(Files, TransferToTheModel, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row breaks the transfer in another way. ModemTransfer must return 0, and the model must be
// back in command mode with its batch incomplete.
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
    // Set for all rows alike; 700 is well below the 3000 bytes of payload, so the transfer is
    // under way by then.
    settings.corruptByte = 700;
    TerminalAdapter adapter(settings);
    sim::AttachPeer(&adapter);
    ASSERT_EQ(ModemOpen(1, 2), 1);
    EXPECT_EQ(ModemTransfer(dir.Write("update.qx", Payload(3000)).c_str()), 0) << c.name;
    EXPECT_EQ(adapter.cancelSeen(), c.senderCancelled) << c.name;
    // The negation of the line above: exactly one side may have cancelled, never both and never
    // neither.
    EXPECT_EQ(adapter.receiverCancelled(), !c.senderCancelled) << c.name;
    EXPECT_FALSE(adapter.batchComplete()) << c.name;
    EXPECT_EQ(adapter.mode(), AdapterMode::kCommand) << c.name;
    ModemClose();
  }
}

}  // namespace
