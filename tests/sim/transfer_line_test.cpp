// The YMODEM-g batch as the adapter sees it on the simulated line.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crc16.h"
#include "fixtures.h"
#include "keyboard.h"
#include "modem.h"
#include "named_row.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "test_peers.h"
#include "timing.h"
#include "ymodem_bytes.h"
#include "ymodem_crc.h"

namespace {

using std::string;

const string kCancelSequence = CancelSequence();

class TransferLine : public ::testing::Test {
 protected:
  void Start(const AdapterSettings& settings = Receiving()) {
    sim::Reset();
    adapter_ = std::make_unique<TerminalAdapter>(settings);
    sim::AttachPeer(adapter_.get());
    ASSERT_EQ(ModemOpen(1, 2), 1);
  }
  void TearDown() override {
    ModemClose();
    sim::Reset();
  }
  static bool EndsWithCancel(const string& bytes) {
    return bytes.size() >= kCancelSequence.size() &&
           bytes.compare(bytes.size() - kCancelSequence.size(), string::npos, kCancelSequence) == 0;
  }
  ScratchDir dir_;
  std::unique_ptr<TerminalAdapter> adapter_;
};

TEST(BlockCheck, IsCrc16XmodemByItsCheckValues) {
  const string digits = "123456789";
  const uint8_t zeros[128] = {};
  EXPECT_EQ(YmodemCrc16(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()), 0x31C3);
  EXPECT_EQ(YmodemCrc16(zeros, sizeof zeros), 0x0000);
  EXPECT_EQ(YmodemCrc16(zeros, 0), 0x0000);
}

// The sender's table-driven check against the adapter model's bit-by-bit one,
// at every length up to two large blocks and more, so that every way a length
// ends inside a step of eight bytes is met.
TEST(BlockCheck, AgreesWithTheBitByBitCheckAtEveryLength) {
  constexpr size_t kLongest = 2100;
  std::mt19937 random(20240611);
  const struct {
    const char* name;
    std::function<uint8_t(size_t)> byte;
  } fillings[] = {
      {"random", [&](size_t) { return static_cast<uint8_t>(random()); }},
      {"all ones", [](size_t) { return uint8_t{0xFF}; }},
      {"every value in turn", [](size_t i) { return static_cast<uint8_t>(i); }},
  };
  for (const auto& filling : fillings) {
    std::vector<uint8_t> data(kLongest);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = filling.byte(i);
    size_t mismatches = 0;
    for (size_t length = 0; length <= kLongest; ++length) {
      const uint16_t fast = YmodemCrc16(data.data(), length);
      const uint16_t reference = model::Crc16Xmodem(data.data(), length);
      if (fast != reference && mismatches++ == 0)
        ADD_FAILURE() << filling.name << ", length " << length << ": " << fast << " instead of "
                      << reference;
    }
    EXPECT_EQ(mismatches, 0u) << filling.name;
  }
}

struct SizeCase {
  size_t length;
  std::vector<std::pair<int, int>> runs;  // (blocks, size) in order
  size_t fill;
};

const SizeCase kSizes[] = {
    {1, {{1, 128}}, 127},
    {3, {{1, 128}}, 125},
    {128, {{1, 128}}, 0},
    {896, {{7, 128}}, 0},
    {897, {{1, 1024}}, 127},
    {1024, {{1, 1024}}, 0},
    {1025, {{1, 1024}, {1, 128}}, 127},
    {2000, {{2, 1024}}, 48},
    {300200, {{293, 1024}, {2, 128}}, 88},
};

TEST_F(TransferLine, BlockSizesCountsAndFillFollowTheFileLength) {
  for (const SizeCase& c : kSizes) {
    Start();
    const string content = Payload(c.length);
    const string path = dir_.Write("UPDATE.QX", content);
    EXPECT_EQ(ModemTransfer(path.c_str()), 1) << c.length;
    std::vector<int> expected;
    for (const auto& [blocks, size] : c.runs)
      expected.insert(expected.end(), static_cast<size_t>(blocks), size);
    std::vector<int> sizes;
    string sent;
    int number = 1;
    for (const ReceivedBlock& b : DataBlocks(*adapter_)) {
      sizes.push_back(b.size);
      EXPECT_TRUE(b.intact) << c.length;
      EXPECT_FALSE(b.repeat) << c.length;
      EXPECT_EQ(b.number, number % 256) << c.length;
      ++number;
      sent.append(b.data.begin(), b.data.end());
    }
    EXPECT_EQ(sizes, expected) << c.length;
    ASSERT_EQ(sent.size(), c.length + c.fill) << c.length;
    EXPECT_EQ(sent.substr(0, c.length), content) << c.length;
    EXPECT_EQ(sent.substr(c.length), string(c.fill, '\0')) << c.length;
    EXPECT_TRUE(BatchEnded(*adapter_)) << c.length;
    // The estimate of the line time counts what the sender put on the line.
    EXPECT_EQ(static_cast<int64_t>(sim::HostBytes().size()), YmodemBatchLineBytes(c.length))
        << c.length;
    ModemClose();
  }
}

TEST_F(TransferLine, TheBatchHeaderCarriesNameLengthAndStamp) {
  const ScopedSetting utc("TZ", "UTC");
  tzset();
  Start();
  const string path = dir_.Write("UPDATE.QX", Payload(123456));
  const timeval stamp[2] = {{794059200, 0}, {794059200, 0}};  // 1995-03-01 12:00:00
  ASSERT_EQ(utimes(path.c_str(), stamp), 0);
  EXPECT_EQ(ModemTransfer(path.c_str()), 1);
  string data = string("update.qx") + '\0' + "123456 5725060700 0";
  data.resize(128, '\0');
  const string block0 = string("\x01\x00\xff", 3) + data + "\xa1\x83";
  EXPECT_EQ(sim::HostBytes().substr(0, block0.size()), block0);
  EXPECT_EQ(FileReceived(*adapter_).size(), 123456u);
}

TEST_F(TransferLine, TheHeaderNameIsTheLowerCaseBaseName) {
  const struct {
    const char* stored;
    const char* announced;
  } cases[] = {
      {"Mixed.Qx", "mixed.qx"}, {"A:UPDATE.QX", "update.qx"}, {"C:\\UPD\\UPDATE.QX", "update.qx"}};
  for (const auto& c : cases) {
    Start();
    const string path = dir_.Write(c.stored, "abc");
    EXPECT_EQ(ModemTransfer(path.c_str()), 1) << c.stored;
    ASSERT_EQ(adapter_->files().size(), 1u);
    EXPECT_EQ(adapter_->files()[0].header.name, c.announced);
    ModemClose();
  }
}

// With length 1 and stamp 0 the fields take "1 0 0": 121 characters of name
// and the two NULs fill block 0 exactly.
TEST_F(TransferLine, TheLongestNameBlockZeroHoldsIsSent) {
  const ScopedSetting utc("TZ", "UTC");
  tzset();
  Start();
  const string name(121, 'l');
  const string path = dir_.Write(name, "x");
  const timeval epoch[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(utimes(path.c_str(), epoch), 0);
  EXPECT_EQ(ModemTransfer(path.c_str()), 1);
  ASSERT_EQ(adapter_->files().size(), 1u);
  const ReceivedFile& file = adapter_->files()[0];
  EXPECT_EQ(file.header.name, name);
  EXPECT_EQ(string(file.rawHeader.begin() + 122, file.rawHeader.begin() + 127), "1 0 0");
  EXPECT_EQ(FileReceived(*adapter_), "x");
}

TEST_F(TransferLine, ANakStartRequestSwitchesItsStepsToChecksums) {
  const uint8_t G = YMODEM_REQUEST_G;
  const uint8_t N = YMODEM_NAK;
  const std::vector<std::vector<uint8_t>> cases = {{N, G, G}, {G, N, G}, {G, G, N}, {N, N, N}};
  const string content = Payload(3000);
  const string path = dir_.Write("update.qx", content);
  for (const std::vector<uint8_t>& requests : cases) {
    AdapterSettings settings = Receiving();
    std::copy(requests.begin(), requests.end(), settings.requests);
    Start(settings);
    EXPECT_EQ(ModemTransfer(path.c_str()), 1);
    for (const ReceivedBlock& b : adapter_->receiver().blocks())
      EXPECT_TRUE(b.intact) << static_cast<int>(b.kind);
    EXPECT_EQ(FileReceived(*adapter_), content);
    EXPECT_TRUE(BatchEnded(*adapter_));
    ModemClose();
  }
}

TEST_F(TransferLine, AStrayCharacterAfterABlockCostsASecondAndTheBlockAgain) {
  AdapterSettings settings = Receiving({Fault::kStrayAfterBlock});
  settings.faultBlock = 2;
  Start(settings);
  const string content = Payload(5000);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", content).c_str()), 1);
  const std::vector<ReceivedBlock> data = DataBlocks(*adapter_);
  ASSERT_GE(data.size(), 3u);
  EXPECT_EQ(data[2].number, 2);
  EXPECT_TRUE(data[2].repeat);
  EXPECT_EQ(data[2].timeUs - data[1].timeUs, 999000);
  EXPECT_EQ(FileReceived(*adapter_), content);
  EXPECT_EQ(sim::HostBytes().find(kCancelSequence), string::npos);
}

TEST_F(TransferLine, KeysOtherThanEscapeAreDropped) {
  Start();
  sim::QueueKeys(0, {'x', KEY_ENTER, KEY_EXTENDED, SCAN_LEFT_ARROW});
  const string content = Payload(2000);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", content).c_str()), 1);
  EXPECT_EQ(sim::KeysRead(), 4);
  EXPECT_EQ(FileReceived(*adapter_), content);
}

int64_t LastHostUs() {
  const HostLine line = SentBytes();
  return line.timesUs.empty() ? -1 : line.timesUs.back();
}

// A transfer that fails: the adapter's settings and what a line adds to its
// answers, the file, and what the receiver and the line saw.
struct FailureCase {
  std::string name;
  std::vector<Fault> faults;
  uint8_t startRequest = 0;  // not 0: what the adapter asks for the batch with
  int64_t requestIntervalUs = 1000000;
  Additions additions;
  string file = "update.qx";
  size_t length = 100;
  std::function<void(const YmodemReceiver&, const string& hostBytes)> check;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

const auto Failure = NamedRow<FailureCase>;

// 10 bits at 19200 baud, rounded up.
constexpr int64_t kByteUs = 521;

const string kEndOfBatch = string("\x01\x00\xff", 3) + string(130, '\0');

// A base name that block 0 cannot hold with its fields; the sender refuses
// it even when nothing checked it before.
const string kOverlongName(130, 'n');

// Block 0 and the one data block of a short file, then the EOT once.
const size_t kShortFileBytes = 133 + 133;

// The receiver's NAK or CAN to the EOT ends the transfer; the EOT does not go again.
void OneEotThenTheCancel(const YmodemReceiver& receiver, const string& host) {
  EXPECT_EQ(receiver.endOfFileTimesUs().size(), 1u);
  EXPECT_EQ(host.substr(kShortFileBytes), "\x04" + kCancelSequence);
}

const FailureCase kFailures[] = {
    Failure("NameTooLongForBlockZero",
            [](FailureCase& c) {
              c.file = kOverlongName;
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                EXPECT_EQ(host, kCancelSequence);
                EXPECT_TRUE(receiver.blocks().empty());
              };
            }),
    Failure("CTenTimes",
            [](FailureCase& c) {
              c.faults = {Fault::kAnswersC};
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                EXPECT_EQ(host, kCancelSequence);
                EXPECT_EQ(receiver.requests(), 10);
                EXPECT_EQ(LastHostUs(), 9000000);
              };
            }),
    // An acknowledgement asks for nothing.
    Failure("AckTenTimes",
            [](FailureCase& c) {
              c.startRequest = YMODEM_ACK;
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                EXPECT_EQ(host, kCancelSequence);
                EXPECT_EQ(receiver.requests(), 10);
                EXPECT_EQ(LastHostUs(), 9000000);
              };
            }),
    Failure("CanCanAtTheStart",
            [](FailureCase& c) {
              c.faults = {Fault::kCancelAtStart};
              c.check = [](const YmodemReceiver&, const string& host) {
                EXPECT_EQ(host, kCancelSequence);
                EXPECT_EQ(sim::NowMs(), 1000);
              };
            }),
    // A cancel is two CAN in a row; a second of silence parts them.
    Failure("ALoneCanTenTimes",
            [](FailureCase& c) {
              c.startRequest = YMODEM_CAN;
              c.requestIntervalUs = 1500000;
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                EXPECT_EQ(host, kCancelSequence);
                EXPECT_EQ(receiver.requests(), 10);
                EXPECT_EQ(LastHostUs(), 9 * 1500000);
              };
            }),
    Failure("NakAfterADataBlock",
            [](FailureCase& c) {
              c.faults = {Fault::kNakAfterBlock};
              c.length = 5000;
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                EXPECT_EQ(host.size(), 133 + 2 * 1029 + kCancelSequence.size());
                EXPECT_EQ(receiver.blocks().back().kind, ReceivedBlock::Kind::kData);
              };
            }),
    Failure("EotNeverAnswered",
            [](FailureCase& c) {
              c.faults = {Fault::kNeverAnswersEot};
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                const std::vector<int64_t>& eots = receiver.endOfFileTimesUs();
                ASSERT_EQ(eots.size(), 10u);
                for (size_t i = 1; i < 10; ++i)
                  EXPECT_EQ(eots[i] - eots[i - 1], 10000000);
                EXPECT_EQ(host.substr(kShortFileBytes), string(10, '\x04') + kCancelSequence);
                EXPECT_EQ(sim::NowMs() - eots.back() / 1000, 10000 + 1000);
              };
            }),
    Failure("NakAnswersTheEot",
            [](FailureCase& c) {
              c.additions.eotAnswer = YMODEM_NAK;
              c.check = OneEotThenTheCancel;
            }),
    Failure("CanAnswersTheEot",
            [](FailureCase& c) {
              c.additions.eotAnswer = YMODEM_CAN;
              c.check = OneEotThenTheCancel;
            }),
    Failure("AFileOfLengthZero",
            [](FailureCase& c) {
              c.length = 0;
              c.check = [](const YmodemReceiver& receiver, const string& host) {
                ASSERT_EQ(receiver.files().size(), 1u);
                EXPECT_EQ(receiver.files()[0].header.length, 0);
                EXPECT_EQ(receiver.requests(), 2);
                EXPECT_EQ(host.substr(133), kCancelSequence);
              };
            }),
};

class EveryFailure : public TransferLine, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Outlives the test's end, where the port closes on it.
  std::unique_ptr<AddingLine> line_;
};

TEST_P(EveryFailure, EndsWithTheCancelSequence) {
  const FailureCase& c = GetParam();
  AdapterSettings settings = Receiving(c.faults);
  settings.faultBlock = 2;
  settings.requests[0] = c.startRequest;
  settings.requestIntervalUs = c.requestIntervalUs;
  sim::Reset();
  line_ = std::make_unique<AddingLine>(settings, c.additions);
  sim::AttachPeer(line_.get());
  ASSERT_EQ(ModemOpen(1, 2), 1);
  const string path = dir_.Write(c.file, Payload(c.length));
  EXPECT_EQ(ModemTransfer(path.c_str()), 0);
  const string host = sim::HostBytes();
  EXPECT_TRUE(EndsWithCancel(host));
  c.check(line_->adapter().receiver(), host);
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return info.param.name; });

// While CTS holds the file's first block back, the adapter asks again every
// second; an adapter that then lost power answers nothing, and those old
// requests must not pass for the answer to the EOT.
TEST_F(TransferLine, RequestsThatWaitedBeforeTheEotDoNotAnswerIt) {
  Start(Receiving({Fault::kNeverAnswersEot}));
  sim::HoldCtsLow(0, 12000);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", Payload(100)).c_str()), 0);
  EXPECT_GE(adapter_->receiver().requests(), 10);
  EXPECT_EQ(adapter_->receiver().endOfFileTimesUs().size(), 10u);
  EXPECT_FALSE(BatchEnded(*adapter_));
  EXPECT_TRUE(EndsWithCancel(sim::HostBytes()));
}

// The search sees regular files only, so a pipe cannot hold the sender.
TEST_F(TransferLine, AFileTheSearchDoesNotSeeGetsOnlyTheEndOfBatch) {
  const char* const names[] = {"missing.qx", "sub", "pipe"};
  ASSERT_EQ(mkdir(dir_.Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir_.Path("pipe").c_str(), 0644), 0);
  for (const char* name : names) {
    Start();
    EXPECT_EQ(ModemTransfer(dir_.Path(name).c_str()), 0) << name;
    EXPECT_EQ(sim::HostBytes(), kEndOfBatch) << name;
    EXPECT_TRUE(BatchEnded(*adapter_));
    ModemClose();
  }
}

TEST_F(TransferLine, ANameThatBeginsWithADotIsAnOrdinaryFile) {
  Start();
  const string content = Payload(100);
  EXPECT_EQ(ModemTransfer(dir_.Write(".Hidden.qx", content).c_str()), 1);
  ASSERT_EQ(adapter_->files().size(), 1u);
  EXPECT_EQ(adapter_->files()[0].header.name, ".hidden.qx");
  EXPECT_EQ(FileReceived(*adapter_), content);
  EXPECT_TRUE(BatchEnded(*adapter_));
}

TEST_F(TransferLine, EscapeCancelsBehindTheWholeBlocksStillQueued) {
  Start();
  sim::SetLineTiming(true);
  sim::QueueKeys(3000, {KEY_ESCAPE});
  const string content = Payload(20000);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", content).c_str()), 0);
  Delay(1000);
  const string host = sim::HostBytes();
  EXPECT_TRUE(EndsWithCancel(host));
  EXPECT_LT(FileReceived(*adapter_).size(), content.size());
  EXPECT_EQ(sim::KeysRead(), 1);
  const std::vector<int64_t> hostTimes = SentBytes().timesUs;
  const size_t cancelAt = host.size() - kCancelSequence.size();
  // The header and whole data blocks go before the cancel, nothing of a block after.
  EXPECT_EQ((cancelAt - 133) % 1029, 0u) << cancelAt;
  const int64_t firstCan = hostTimes[cancelAt];
  // Escape ends the wait for the line at once; what is queued ahead of it is
  // at most the transmit buffer's characters.
  EXPECT_GE(firstCan, 3000000);
  EXPECT_LE(firstCan, 3001000 + (PORT_TRANSMIT_QUEUE + 1) * kByteUs);
}

TEST_F(TransferLine, AWritingLimitEndsTheTransferWhileCtsStaysLow) {
  // The last character that left is seen at the end of a write attempt.
  constexpr int64_t kAttemptMs = 270;
  const struct {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> holds;
    int64_t failsFromMs;
    int64_t failsByMs;
  } cases[] = {
      {"no character for 30 s", {{2000, 100000}}, 32000, 32001 + kAttemptMs},
      // Two characters get through every 20 s, a block needs more than 60 s.
      {"no block in 60 s",
       {{2000, 22000}, {22001, 42000}, {42001, 62000}, {62001, 100000}},
       61400,
       62001 + kAttemptMs},
  };
  // On a line that takes nothing the cancel waits its limit of a second to
  // leave, then the second after it.
  constexpr int64_t kCancelOnAStalledLineMs = 2000;
  for (const auto& c : cases) {
    Start();
    sim::SetLineTiming(true);
    for (const auto& [from, until] : c.holds)
      sim::HoldCtsLow(from, until);
    EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", Payload(20000)).c_str()), 0) << c.name;
    const int64_t failedAt = sim::NowMs() - kCancelOnAStalledLineMs;
    EXPECT_GE(failedAt, c.failsFromMs) << c.name;
    EXPECT_LE(failedAt, c.failsByMs) << c.name;
    Delay(100000 - sim::NowMs() + 1000);
    EXPECT_TRUE(EndsWithCancel(sim::HostBytes())) << c.name;
    ModemClose();
  }
}

TEST_F(TransferLine, At19200BaudTheBatchTakesTheLineTimeOfItsBytes) {
  Start();
  sim::SetLineTiming(true);
  const string content = Payload(65536);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", content).c_str()), 1);
  Delay(1000);
  EXPECT_EQ(FileReceived(*adapter_), content);
  // Host: header, 64 blocks, EOT and the end-of-batch block. Adapter: G
  // before the header, G after it, ACK and G after the EOT; each crosses the
  // line while the other direction waits for it.
  const int64_t hostBytes = 133 + 64 * 1029 + 1 + 133;
  ASSERT_EQ(static_cast<int64_t>(sim::HostBytes().size()), hostBytes);
  const int64_t byteNs = 10LL * 1000000000LL / 19200;
  // The peer answers at whole microseconds, up to 1 us early each time.
  EXPECT_NEAR(LastHostUs(), (hostBytes + 4) * byteNs / 1000, 3);
}

}  // namespace
