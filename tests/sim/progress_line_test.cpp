// The progress line on standard error for the largest file a transfer
// carries, 2 GiB - 1: its percentage and time left never overflow.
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

// The percentage rounds down and the time left rounds up. 214748364 * 100 / 2147483647 is just
// under 10 and gives 9. Half way, 1073741823 bytes remain; at 1920 bytes/s that is 559240.53 s,
// shown as 559241, and a single missing byte still shows 1 s.
const ProgressCase kProgress[] = {
    {"PastTwentyOneMegabytes", 22000000, 30000000, 0,
     "quendrix: sent 22000000 of 30000000 bytes (73 %)"},
    {"AlmostATenth", 214748364, kLargest, 0, "quendrix: sent 214748364 of 2147483647 bytes (9 %)"},
    {"HalfWay", 1073741824, kLargest, 1920,
     "quendrix: sent 1073741824 of 2147483647 bytes (50 %), 1920 bytes/s, 559241 s left"},
    {"OneByteShort", kLargest - 1, kLargest, 1920,
     "quendrix: sent 2147483646 of 2147483647 bytes (99 %), 1920 bytes/s, 1 s left"},
    {"Whole", kLargest, kLargest, 1920,
     "quendrix: sent 2147483647 of 2147483647 bytes (100 %), 1920 bytes/s, 0 s left"},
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

}  // namespace
