// A program stopped from outside in the middle of the transfer (SIGSTOP,
// then SIGCONT): the adapter waits meanwhile, so the line's limits count
// again from the continuation and the transfer goes on.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "modem.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"
#include "test_peers.h"

namespace {

struct StopCase {
  const char* name;
  int64_t atMs;
  int64_t forMs;
  int times;  // one second apart
};

const StopCase kStops[] = {
    {"FortyFiveSeconds", 2000, 45000, 1},
    {"SeventySeconds", 2000, 70000, 1},
    {"FiveMinutes", 2000, 300000, 1},
    {"TwiceForSeventySeconds", 1500, 70000, 2},
};

void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class StoppedProgram : public SimUpdate, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    SimUpdate::SetUp();
    sim::SetLineTiming(true);
  }
  void TearDown() override {
    SimUpdate::TearDown();
    ModemClose();
    sim::Reset();
  }
};

TEST_P(StoppedProgram, GoesOnWithTheTransferWhenContinued) {
  const StopCase& c = GetParam();
  TerminalAdapter adapter(Receiving());
  sim::AttachPeer(&adapter);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  for (int i = 0; i < c.times; ++i)
    sim::StopProgramAt(c.atMs + i * (c.forMs + 1000), c.forMs);
  const std::string content = Payload(12000);
  EXPECT_EQ(ModemTransfer(dir_.Write("update.qx", content).c_str()), 1) << ModemTransferOutcome();
  EXPECT_TRUE(FileReceived(adapter) == content);
  EXPECT_GE(sim::NowMs(), c.atMs + c.times * c.forMs);
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedProgram, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
