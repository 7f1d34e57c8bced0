// The progress lines on standard error for the largest file a transfer
// carries, 2 GiB - 1: their percentage and time left never overflow; and the
// time left, from the line's rate, never rises while the line flows.
#include <gtest/gtest.h>

#include <string>

#include "progress_line.h"

namespace {

// The top of int32_t. Above 21474836 bytes, sent times 100 no longer fits in 32 bits.
constexpr int32_t kLargest = 2147483647;

struct ProgressCase {
  const char* name;
  int32_t sent;
  int32_t length;
  // In bytes per second. With 0 the expected line ends after the percentage, without rate and time
  // left.
  int64_t rate;
  const char* line;
};

const ProgressCase kProgress[] = {
    {"PastTwentyOneMegabytes", 22000000, 30000000, 0,
     "quendrix: sent 22000000 of 30000000 bytes (73 %)"},
    {"AlmostATenth", 214748364, kLargest, 0, "quendrix: sent 214748364 of 2147483647 bytes (9 %)"},
    {"HalfWay", 1073741824, kLargest, 1920,
     "quendrix: sent 1073741824 of 2147483647 bytes (50 %), 1920 bytes/s, 561972 s left"},
    {"OneByteShort", kLargest - 1, kLargest, 1920,
     "quendrix: sent 2147483646 of 2147483647 bytes (99 %), 1920 bytes/s, 1 s left"},
    // The end of the batch is still to go.
    {"Whole", kLargest, kLargest, 1920,
     "quendrix: sent 2147483647 of 2147483647 bytes (100 %), 1920 bytes/s, 1 s left"},
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgressLineOf : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLineOf, TellsTheShareAndTheTimeLeft) {
  const ProgressCase& c = GetParam();
  // Converting the result to std::string makes the comparison one of text, not of pointers.
  EXPECT_EQ(std::string(ProgressLine(c.sent, c.length, c.rate)), c.line);
}

INSTANTIATE_TEST_SUITE_P(Largest, ProgressLineOf, ::testing::ValuesIn(kProgress),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressLogLine, TellsTheShareThePaceAndTheTimeLeft) {
  EXPECT_EQ(std::string(ProgressLogLine(26214, 65618, 1910)),
            "quendrix: 39% 26214 of 65618 bytes, 1910 B/s, 21 s left");
  EXPECT_EQ(std::string(ProgressLogLine(1024, 65618, 0)),
            "quendrix: 1% 1024 of 65618 bytes, 34 s left");
  EXPECT_EQ(std::string(ProgressLogLine(kLargest, kLargest, 1920)),
            "quendrix: 100% 2147483647 of 2147483647 bytes, 1920 B/s, 1 s left");
}

// Positions through files of a block, of a few blocks with a short tail, and
// of 256 KiB: at every byte of the first two, at every 100th of the last.
struct LengthCase {
  int32_t length;
  int32_t step;
  int64_t atStart;  // the whole batch but block 0, at 19200 baud
};

const LengthCase kLengths[] = {
    {1024, 1, 1},
    {5000, 1, 3},
    {262144, 100, 138},
};

TEST(TimeLeft, NeverRisesWhileTheLineFlowsAndEndsWithTheBatchsEnd) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(TransferSecondsLeft(0, c.length), c.atStart);
    int64_t before = TransferSecondsLeft(0, c.length);
    for (int32_t sent = 0; sent <= c.length; sent += c.step) {
      const int64_t left = TransferSecondsLeft(sent, c.length);
      EXPECT_LE(left, before) << sent;
      before = left;
    }
    // EOT and the end block, 134 characters: under a tenth of a second.
    EXPECT_EQ(TransferSecondsLeft(c.length, c.length), 1);
  }
}

}  // namespace
