// The probe for an adapter whose receiver already waits for the file.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "modem.h"
#include "sim.h"
#include "test_peers.h"
#include "timing.h"

namespace {

struct ProbeCase {
  const char* name;
  std::vector<std::pair<int64_t, std::string>> script;  // (ms, text); the call starts at 0
  int16_t result;
  int64_t endsAtMs;
};

// The probe may run into six one-second time-outs in all, and characters in between do not give
// any back. With an A every 1500 ms, time-outs fall at 1000, 2500, 4000, 5500, 7000 and 8500,
// where it gives up. Gaps of 900 ms use up none, so that row reads on to its G.
const ProbeCase kProbes[] = {
    {"silence: six time-outs", {}, MR_NONE, 6000},
    {"G at once", {{1, "G"}}, MR_RECEIVER_WAITING, 1},
    {"g at once", {{1, "g"}}, MR_RECEIVER_WAITING, 1},
    {"CR LF OK CR LF", {{1, "\r\nOK\r\n"}}, MR_OK, 1},
    {"o k CR", {{1, "ok\r"}}, MR_OK, 1},
    {"C decides nothing", {{1, "C"}}, MR_NONE, 1},
    {"O then G", {{1, "OG"}}, MR_OK, 1},
    {"O then X", {{1, "OX"}}, MR_OK, 1},
    {"OK then G", {{1, "OKG"}}, MR_OK, 1},
    {"OK then silence", {{1, "OK"}}, MR_NONE, 6001},
    {"A T CR passed over", {{1, "AT\r"}}, MR_NONE, 6001},
    {"A T between O, K and CR", {{1, "OAKT\r"}}, MR_OK, 1},
    {"O O K CR reads on", {{1, "OOK\r"}, {500, "G"}}, MR_RECEIVER_WAITING, 500},
    {"K without O", {{1, "K\rG"}}, MR_RECEIVER_WAITING, 1},
    {"O K O clears", {{1, "OKO"}, {10, "G"}}, MR_RECEIVER_WAITING, 10},
    {"O K K clears", {{1, "OKK\rG"}}, MR_RECEIVER_WAITING, 1},
    {"CR with O pending reads on", {{1, "O\r"}, {100, "G"}}, MR_OK, 100},
    {"three time-outs, then G", {{3500, "G"}}, MR_RECEIVER_WAITING, 3500},
    {"characters do not restore the allowance",
     {{1500, "A"}, {3000, "A"}, {4500, "A"}, {6000, "A"}, {7500, "A"}},
     MR_NONE,
     8500},
    {"reads on while characters keep coming",
     {{900, "A"}, {1800, "T"}, {2700, "\n"}, {3600, "A"}, {4500, "T"}, {5400, "\n"}, {6300, "G"}},
     MR_RECEIVER_WAITING,
     6300},
};

TEST(ModemProbe, DecidesByItsTransitionTable) {
  for (const ProbeCase& c : kProbes) {
    sim::Reset();
    ScriptPeer peer;
    sim::AttachPeer(&peer);
    ASSERT_EQ(ModemOpen(1, 2), 1);
    for (const auto& [atMs, text] : c.script)
      peer.Say(atMs, text);
    EXPECT_EQ(ModemCheckTransfer(), c.result) << c.name;
    // The end time shows whether the probe stopped at the deciding character or read on, which the
    // result alone cannot tell.
    EXPECT_EQ(sim::NowMs(), c.endsAtMs) << c.name;
    // The probe only listens: a byte sent to a receiver that already waits could be taken for part
    // of a transfer.
    EXPECT_TRUE(sim::HostBytes().empty()) << c.name;
    ModemClose();
  }
}

// The G is already buffered when the probe starts at 10 ms. Were it kept, the result would be
// MR_RECEIVER_WAITING at 10; instead the C at 20 decides.
TEST(ModemProbe, AGThatArrivedBeforeTheCallIsDiscarded) {
  sim::Reset();
  ScriptPeer peer;
  sim::AttachPeer(&peer);
  ASSERT_EQ(ModemOpen(1, 2), 1);
  peer.Say(0, "G");
  peer.Say(20, "C");
  Delay(10);
  EXPECT_EQ(ModemCheckTransfer(), MR_NONE);
  EXPECT_EQ(sim::NowMs(), 20);
  ModemClose();
}

TEST(ModemProbe, WithoutAnOpenPortNothingIsRead) {
  sim::Reset();
  EXPECT_EQ(ModemCheckTransfer(), MR_NONE);
  // A silent line gives MR_NONE too, but only after 6000 ms; time 0 shows that no read took place.
  EXPECT_EQ(sim::NowMs(), 0);
}

}  // namespace
