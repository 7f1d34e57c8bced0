/*
 * Plays a YMODEM sender against the adapter model and checks what the receiver answers, what it
 * stores and which mode it ends in. Waiting builds settings that have the adapter in download mode
 * from the open, so a test can begin with the header block. Feed then delivers the parts 10 ms
 * apart, and its answer i belongs to part i. A batch is a header block, the data blocks, an EOT
 * and an empty header. When streaming, the receiver answers a good header and the EOT but no good
 * data block; plain YMODEM acknowledges each block.
 */
#include <gtest/gtest.h>

#include "adapter_driver.h"
#include "fixtures.h"
#include "ymodem_blocks.h"
#include "ymodem_bytes.h"

namespace {

constexpr int64_t kMs = 1000;
constexpr int64_t kMtime = 0x2F6A1B3C;
// The ACK for an EOT, followed at once by the request for the next header.
const std::string kAckG = "\x06G";

Bytes Eot() {
  return {YMODEM_EOT};
}
Bytes Header(const Bytes& file, bool checksum = false) {
  return Block(0, HeaderData("update.qx", file.size(), kMtime), 128, checksum);
}
Bytes Cancel() {
  const std::string sequence = CancelSequence();
  return Bytes(sequence.begin(), sequence.end());
}

// The faults given come on top of kDownloadAtOpen, which is put in for every caller.
AdapterSettings Waiting(std::set<Fault> faults = {}) {
  AdapterSettings settings;
  settings.faults = std::move(faults);
  settings.faults.insert(Fault::kDownloadAtOpen);
  return settings;
}

// Sends part i at (i + 1) * 10 ms and returns what came back before the next part.
std::vector<std::string> Feed(AdapterDriver& driver, const std::vector<Bytes>& parts) {
  // Takes away the request sent at the open, which would otherwise show up in the answer to the
  // first part.
  driver.Take(0);
  std::vector<std::string> answers;
  int64_t t = 0;
  for (const Bytes& part : parts) {
    t += 10 * kMs;
    driver.Send(t, part);
    // Stops 1 ms before the next part is due, so a late answer would be counted with the following
    // part. After n parts the driver stands at n * 10 + 9 ms, and whatever a test sends next must
    // come later than that.
    answers.push_back(driver.Take(t + 9 * kMs));
  }
  return answers;
}

// Yields the data blocks plus three parts; the EOT is therefore at size() - 2 and the end of the
// batch at size() - 1, which the expected answers rely on.
std::vector<Bytes> WholeBatch(const Bytes& file, bool checksum = false) {
  std::vector<Bytes> parts = {Header(file, checksum)};
  for (const Bytes& block : DataBlocks(file, checksum))
    parts.push_back(block);
  parts.push_back(Eot());
  parts.push_back(EndOfBatch(checksum));
  return parts;
}

struct SizeCase {
  size_t size;
  bool checksum;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.size << (c.checksum ? " bytes, checksum" : " bytes, CRC");
}

class WholeBatchTest : public testing::TestWithParam<SizeCase> {};

TEST_P(WholeBatchTest, ReceivesTheFileAndItsHeader) {
  const SizeCase& c = GetParam();
  Bytes file = Pattern(c.size);
  // The receiver's first request settles the check: after a NAK the blocks carry a checksum, after
  // a G a CRC. The fault and the blocks must agree, or the very first block would be refused.
  AdapterDriver driver(
      Waiting(c.checksum ? std::set<Fault>{Fault::kStartsWithNak} : std::set<Fault>{}));
  std::vector<Bytes> parts = WholeBatch(file, c.checksum);
  std::vector<std::string> answers = Feed(driver, parts);

  std::string request = c.checksum ? "\x15" : "G";
  // Entries left empty demand silence: after each data block, since streaming has no
  // acknowledgements, and after the end of the batch.
  std::vector<std::string> expected(parts.size());
  expected.front() = request;
  expected[parts.size() - 2] = "\x06" + request;
  EXPECT_EQ(answers, expected);

  const TerminalAdapter& adapter = driver.adapter;
  EXPECT_TRUE(adapter.batchComplete());
  EXPECT_EQ(adapter.mode(), AdapterMode::kRestarting);
  ASSERT_EQ(adapter.files().size(), 1u);
  const ReceivedFile& got = adapter.files()[0];
  EXPECT_EQ(got.data, file);
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(got.header.name, "update.qx");
  EXPECT_EQ(got.header.length, int64_t(c.size));
  EXPECT_EQ(got.header.mtime, kMtime);
  // The raw header is kept as the whole 128-byte block, so the expected bytes need the NUL fill
  // too.
  Bytes raw = HeaderData("update.qx", c.size, kMtime);
  raw.resize(128);
  EXPECT_EQ(got.rawHeader, raw);
}

// The sizes lie on and just past block limits: 128, 896 = 7 * 128, and 1025 = 1024 + 1. 300 KB
// takes at least 300 blocks of up to 1024 bytes, so the one-byte block number has to wrap from 255
// to 0.
INSTANTIATE_TEST_SUITE_P(Sizes, WholeBatchTest,
                         testing::Values(SizeCase{1, false}, SizeCase{128, false},
                                         SizeCase{896, false}, SizeCase{897, false},
                                         SizeCase{1025, false}, SizeCase{300 * 1024, false},
                                         SizeCase{1, true}, SizeCase{2000, true}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return (info.param.checksum ? "Checksum" : "Crc") +
                                  std::to_string(info.param.size);
                         });

TEST(Receiver, EmptyFileEndsAtItsEot) {
  AdapterDriver driver(Waiting());
  Bytes empty;
  // With an announced length of 0 the EOT may follow the header directly; it is answered like that
  // of any other file.
  EXPECT_EQ(Feed(driver, {Header(empty), Eot(), EndOfBatch()}),
            (std::vector<std::string>{"G", kAckG, ""}));
  EXPECT_TRUE(driver.adapter.batchComplete());
  EXPECT_TRUE(driver.adapter.files().at(0).data.empty());
}

TEST(Receiver, BlockSentAgainIsTakenOnce) {
  Bytes file = Pattern(300);
  std::vector<Bytes> blocks = DataBlocks(file);
  AdapterDriver driver(Waiting());
  // 300 bytes make three blocks of 128, 128 and 44 bytes. A block with the number of the one just
  // taken must be dropped without a cancel; storing it would leave the file 128 bytes too long.
  Feed(driver,
       {Header(file), blocks[0], blocks[0], blocks[1], blocks[1], blocks[2], Eot(), EndOfBatch()});
  EXPECT_TRUE(driver.adapter.batchComplete());
  EXPECT_EQ(driver.adapter.files().at(0).data, file);
}

// What the line's efficiency is measured by: the file's first data block to
// its EOT; a block or an EOT sent again moves neither end.
TEST(Receiver, TimesTheFileFromItsFirstDataBlockToItsEot) {
  Bytes file = Pattern(200);
  std::vector<Bytes> blocks = DataBlocks(file);
  AdapterDriver driver(Waiting());
  // By Feed's timing the header arrives at 10 ms, block 1 at 20 and again at 30, block 2 at 40,
  // and the EOTs at 50 and 60.
  Feed(driver, {Header(file), blocks[0], blocks[0], blocks[1], Eot(), Eot(), EndOfBatch()});
  const ReceivedFile& got = driver.adapter.files().at(0);
  EXPECT_EQ(got.firstBlockUs, 20 * kMs);
  EXPECT_EQ(got.lastBlockUs, 40 * kMs);
  EXPECT_EQ(got.endUs, 50 * kMs);
}

TEST(Receiver, HeaderWithoutLengthKeepsTheFill) {
  Bytes name = {'x', 0};
  Bytes file = Pattern(5);
  AdapterDriver driver(Waiting());
  // Without a length the receiver cannot tell fill from data, so the 5 bytes are stored as a full
  // block of 128. Where a length is announced, the fill is cut off.
  Feed(driver, {Block(0, name, 128), Block(1, file, 128), Eot(), EndOfBatch()});
  Bytes filled = file;
  filled.resize(128);
  EXPECT_EQ(driver.adapter.files().at(0).data, filled);
}

TEST(Receiver, EndOfBatchBeforeAnyFileReturnsToCommands) {
  AdapterDriver driver(Waiting());
  Feed(driver, {EndOfBatch()});
  // A batch that brought no file does not count as complete, and the adapter goes back to commands
  // instead of restarting.
  EXPECT_FALSE(driver.adapter.batchComplete());
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kCommand);
}

// Flipping one bit guarantees a byte different from the old one. The block is passed by value, so
// the caller's copy stays whole for sending again.
Bytes Damaged(Bytes block, size_t at) {
  block[at] ^= 0x40;
  return block;
}

struct DamageCase {
  const char* name;
  Bytes block;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedBlock : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedBlock, CancelsAndReturnsToCommands) {
  Bytes file = Pattern(500);
  AdapterDriver driver(Waiting());
  std::vector<std::string> answers = Feed(driver, {Header(file), GetParam().block});
  // The two CANs are the receiver's own, hence receiverCancelled; cancelSeen is reserved for a
  // cancel that came from the sender.
  EXPECT_EQ(answers.back(), "\x18\x18");
  EXPECT_TRUE(driver.adapter.receiverCancelled());
  EXPECT_FALSE(driver.adapter.cancelSeen());
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kCommand);
  // An echoed and answered AT proves that commands really work again, beyond what mode() reports.
  driver.Send(100 * kMs, "AT\r");
  EXPECT_EQ(driver.Take(200 * kMs), "AT\r\r\nOK\r\n");
}

// A block of 133 bytes: the lead byte at 0, the number at 1, its complement at 2, data from 3 to
// 130, and the CRC at 131 and 132. The damage cases below pick their positions from this layout.
const Bytes kFirst = Block(1, Pattern(128), 128);
INSTANTIATE_TEST_SUITE_P(Kinds, DamagedBlock,
                         testing::Values(DamageCase{"DataByte", Damaged(kFirst, 40)},
                                         DamageCase{"Complement", Damaged(kFirst, 2)},
                                         DamageCase{"CrcHighByte", Damaged(kFirst, 131)},
                                         DamageCase{"CrcLowByte", Damaged(kFirst, 132)},
                                         DamageCase{"OutOfSequence", Block(2, Pattern(128), 128)}),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return info.param.name;
                         });

TEST(Receiver, CorruptedLineByteCancels) {
  Bytes file = Pattern(500);
  AdapterSettings settings = Waiting({Fault::kCorruptByte});
  // The position counts from 0 over all bytes sent: 133 for the header block, 3 for block 1's
  // lead, number and complement, then 10 data bytes.
  settings.corruptByte = 133 + 3 + 10;  // the eleventh data byte of block 1
  AdapterDriver driver(settings);
  std::vector<std::string> answers = Feed(driver, WholeBatch(file));
  EXPECT_EQ(answers[1], "\x18\x18");
  EXPECT_FALSE(driver.adapter.batchComplete());
}

// Without its lead byte, block 4's number is an EOT to the receiver.
TEST(Receiver, AFileShorterThanItsHeaderSaysIsRefusedAtItsEot) {
  Bytes file = Pattern(500);
  std::vector<Bytes> blocks = DataBlocks(file);
  // The three blocks before it bring 3 * 128 = 384 of the 500 announced bytes, so an EOT at this
  // point comes too early.
  Bytes leadLost(blocks[3].begin() + 1, blocks[3].end());
  AdapterDriver driver(Waiting());
  std::vector<std::string> answers =
      Feed(driver, {Header(file), blocks[0], blocks[1], blocks[2], leadLost, Eot(), EndOfBatch()});
  EXPECT_EQ(answers[4].substr(0, 2), "\x18\x18");  // then it is back at its commands, and echoes
  EXPECT_TRUE(driver.adapter.receiverCancelled());
  EXPECT_FALSE(driver.adapter.batchComplete());
}

TEST(Receiver, SenderCancelBetweenBlocksIsSeen) {
  Bytes file = Pattern(500);
  AdapterDriver driver(Waiting());
  std::vector<std::string> answers = Feed(driver, {Header(file), DataBlocks(file)[0], Cancel()});
  EXPECT_EQ(answers.back(), "");
  EXPECT_TRUE(driver.adapter.cancelSeen());
  // The cancel is the third part, sent at 3 * 10 ms.
  EXPECT_EQ(driver.adapter.cancelSeenUs(), 30 * kMs);
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kCommand);
}

TEST(Receiver, SenderCancelInsideABlockIsSeenWhenTheBlockTimesOut) {
  Bytes file = Pattern(500);
  // After 20 of 133 bytes the receiver still expects block data, so the CANs that follow are not
  // acted on at once. They are recognised when the block's time runs out, and then the receiver
  // sends no cancel of its own.
  Bytes cut(kFirst.begin(), kFirst.begin() + 20);
  AdapterDriver driver(Waiting());
  Feed(driver, {Header(file), Join({cut, Cancel()})});
  EXPECT_EQ(driver.Take(10000 * kMs), "");
  EXPECT_TRUE(driver.adapter.cancelSeen());
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kCommand);
}

TEST(Receiver, UnfinishedBlockCancelsAtItsTimeLimit) {
  AdapterSettings settings = Waiting();
  settings.blockTimeoutUs = 4000 * kMs;
  AdapterDriver driver(settings);
  Bytes file = Pattern(500);
  Feed(driver, {Header(file)});
  driver.Send(100 * kMs, Bytes(kFirst.begin(), kFirst.begin() + 50));
  std::vector<TimedByte> out = driver.TakeTimed(10000 * kMs);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].byte, YMODEM_CAN);
  // The limit runs from the bytes sent at 100 ms: 100 + 4000 ms, plus the delay before a protocol
  // answer.
  EXPECT_EQ(out[0].timeUs, 4100 * kMs + settings.protocolDelayUs);
  EXPECT_TRUE(driver.adapter.receiverCancelled());
}

TEST(Receiver, RepeatsItsRequestUntilTheFirstDataBlock) {
  AdapterDriver driver(Waiting());
  Bytes file = Pattern(500);
  Feed(driver, {Header(file)});
  // Feed has already taken the G that answered the header at 10 ms, so these are the repeats about
  // one and two seconds later. The block at 2600 ms comes before the third, and no further request
  // may follow it.
  EXPECT_EQ(driver.Take(2500 * kMs), "GG");
  driver.Send(2600 * kMs, DataBlocks(file)[0]);
  EXPECT_EQ(driver.Take(6000 * kMs), "");
}

struct AfterBlockCase {
  const char* name;
  Fault fault;
  std::string answer;  // after the second data block
  AdapterMode mode;
};
void PrintTo(const AfterBlockCase& c, std::ostream* os) {
  *os << c.name;
}

class AfterBlock : public testing::TestWithParam<AfterBlockCase> {};

TEST_P(AfterBlock, AnswersTheChosenBlockOnly) {
  const AfterBlockCase& c = GetParam();
  AdapterSettings settings = Waiting({c.fault});
  // Counts data blocks, not the header. The empty answer to the first block shows that the fault
  // does not strike early, and a file of 3 KB has more data to come after the second.
  settings.faultBlock = 2;
  AdapterDriver driver(settings);
  Bytes file = Pattern(3 * 1024);
  std::vector<Bytes> blocks = DataBlocks(file);
  std::vector<std::string> answers = Feed(driver, {Header(file), blocks[0], blocks[1]});
  EXPECT_EQ(answers, (std::vector<std::string>{"G", "", c.answer}));
  EXPECT_EQ(driver.adapter.mode(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AfterBlock,
    testing::Values(AfterBlockCase{"Can", Fault::kCanAfterBlock, "\x18\x18", AdapterMode::kCommand},
                    AfterBlockCase{"Nak", Fault::kNakAfterBlock, "\x15", AdapterMode::kReceiving},
                    AfterBlockCase{"Stray", Fault::kStrayAfterBlock, "?", AdapterMode::kReceiving}),
    [](const testing::TestParamInfo<AfterBlockCase>& info) { return info.param.name; });

TEST(Receiver, StrayCharacterThenTheBlockAgainStillEndsIntact) {
  AdapterSettings settings = Waiting({Fault::kStrayAfterBlock});
  AdapterDriver driver(settings);
  Bytes file = Pattern(2000);
  std::vector<Bytes> blocks = DataBlocks(file);
  // The stray character says nothing about the block, which was already stored. A sender that
  // takes it for a refusal repeats the block, and the copy must be dropped like any other repeat.
  Feed(driver, {Header(file), blocks[0], blocks[1], blocks[1], Eot(), EndOfBatch()});
  EXPECT_TRUE(driver.adapter.batchComplete());
  EXPECT_EQ(driver.adapter.files().at(0).data, file);
}

TEST(Receiver, NeverAnsweringEotLeavesTheSenderWaiting) {
  AdapterDriver driver(Waiting({Fault::kNeverAnswersEot}));
  Bytes file = Pattern(100);
  std::vector<std::string> answers =
      Feed(driver, {Header(file), DataBlocks(file)[0], Eot(), Eot()});
  EXPECT_EQ(answers, (std::vector<std::string>{"G", "", "", ""}));
  EXPECT_FALSE(driver.adapter.batchComplete());
}

TEST(Receiver, PlainYmodemAcknowledgesEveryBlockAndAsksAgainForADamagedOne) {
  AdapterSettings settings = Waiting();
  settings.plainYmodem = true;
  AdapterDriver driver(settings);
  Bytes file = Pattern(300);
  std::vector<Bytes> blocks = DataBlocks(file);
  std::vector<std::string> answers =
      Feed(driver, {Header(file), blocks[0], Damaged(blocks[1], 9), blocks[1], blocks[1], blocks[2],
                    Eot(), EndOfBatch()});
  // The literals are split because C is a hex digit: "\x06C" would be one character, 0x6C. The
  // damaged block gets a NAK and its good copy an ACK; the repeat after that gets an ACK too,
  // although nothing is stored for it, so that the sender can move on.
  EXPECT_EQ(answers, (std::vector<std::string>{"\x06"
                                               "C",
                                               "\x06", "\x15", "\x06", "\x06", "\x06",
                                               "\x06"
                                               "C",
                                               "\x06"}));
  EXPECT_TRUE(driver.adapter.batchComplete());
  EXPECT_EQ(driver.adapter.files().at(0).data, file);
}

}  // namespace
