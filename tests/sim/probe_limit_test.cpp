// The probe on a line that never stops sending characters that decide
// nothing: it ends at its overall limit, as a silent line's probe ends.
#include <gtest/gtest.h>

#include <string>

#include "modem.h"
#include "sim.h"
#include "test_peers.h"

namespace {

constexpr int64_t kLimitMs = 10000;

struct StreamCase {
  const char* name;
  std::string text;  // said every intervalMs for a minute
  int64_t intervalMs;
};

const StreamCase kStreams[] = {
    {"LineFeeds", "\n", 100},
    {"AttentionEchoes", "AT\n", 300},
    {"OOKCarriageReturns", "OOK\r", 900},
};

void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

class EndlessLine : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EndlessLine, EndsTheProbeAtItsLimit) {
  const StreamCase& c = GetParam();
  sim::Reset();
  ScriptPeer peer;
  sim::AttachPeer(&peer);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  for (int64_t at = 1; at < 60000; at += c.intervalMs)
    peer.Say(at, c.text);
  EXPECT_EQ(ModemCheckTransfer(), MR_NONE);
  EXPECT_EQ(sim::NowMs(), kLimitMs);
  ModemClose();
  sim::AttachPeer(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Unending, EndlessLine, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
