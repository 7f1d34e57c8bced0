// QUENDRIX_IDENTIFIED_AT: a caller that has just found the adapter in
// command mode lets the run leave out its first six-second listen; a stale
// or future reading, or none, keeps the listen and so finds a waiting receiver.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"
#include "scoped_setting.h"
#include "sim.h"
#include "sim_update.h"
#include "timing.h"

namespace {

constexpr char kPrepare[] = "AT&FE0\\Q3\r\n";
// When the run starts on the clock, so that a reading can be older than it.
constexpr int64_t kStartMs = 20000;
// Six one-second time-outs of the first probe.
constexpr int64_t kListenMs = 6000;

struct IdentifiedCase {
  const char* name;
  const char* value;  // null: unset
  bool waiting;       // the adapter waits for a file from the start
  bool listens;       // the run listens before it sends anything
};

void PrintTo(const IdentifiedCase& c, std::ostream* out) {
  *out << c.name;
}

const IdentifiedCase kCases[] = {
    {"JustIdentified", "20000", false, false},
    {"FourSecondsAgo", "16000", false, false},
    {"SixSecondsAgo", "14000", false, true},
    {"AheadOfTheClock", "20001", false, true},
    {"Unset", nullptr, false, true},
    {"StaleWhileTheAdapterWaits", "1000", true, true},
    {"UnsetWhileTheAdapterWaits", nullptr, true, true},
};

class IdentifiedAt : public SimUpdate, public ::testing::WithParamInterface<IdentifiedCase> {};

TEST_P(IdentifiedAt, LeavesOutTheFirstListenOnlyWhenFresh) {
  const IdentifiedCase& c = GetParam();
  Delay(kStartMs);
  const ScopedSetting setting = c.value != nullptr
                                    ? ScopedSetting("QUENDRIX_IDENTIFIED_AT", c.value)
                                    : ScopedSetting("QUENDRIX_IDENTIFIED_AT");
  std::vector<Fault> faults;
  if (c.waiting)
    faults.push_back(Fault::kDownloadAtOpen);
  EXPECT_EQ(Run(faults), 0) << sim::ErrorOutput();
  ASSERT_EQ(adapter_->files().size(), 1u);
  const std::vector<uint8_t>& received = adapter_->files()[0].data;
  EXPECT_EQ(std::string(received.begin(), received.end()), contents_);
  if (c.waiting) {
    // The receiver was sent the file, not the dialogue.
    EXPECT_EQ(SentAt(kPrepare), -1);
    return;
  }
  const int64_t prepared = SentAt(kPrepare);
  ASSERT_GE(prepared, kStartMs);
  if (c.listens)
    EXPECT_GE(prepared - kStartMs, kListenMs);
  else
    EXPECT_LT(prepared - kStartMs, 100);
}

INSTANTIATE_TEST_SUITE_P(Readings, IdentifiedAt, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class IdentifiedAtSetting : public SimUpdate {};

TEST_F(IdentifiedAtSetting, AnythingButDigitsIsASettingError) {
  const std::vector<std::string> refused = {"",   "12a", "-5",
                                            " 5", "1.5", "99999999999999999999999"};
  for (const std::string& value : refused) {
    SCOPED_TRACE(value);
    sim::Reset();
    ScopedSetting setting("QUENDRIX_IDENTIFIED_AT", value);
    EXPECT_EQ(RunQuendrix({"/C2", file_}), 2);
    EXPECT_EQ(sim::Port().opens, 0);
    EXPECT_NE(sim::ErrorOutput().find("quendrix: QUENDRIX_IDENTIFIED_AT is refused"),
              std::string::npos)
        << sim::ErrorOutput();
  }
}

}  // namespace
