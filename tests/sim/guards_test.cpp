// The Windows test and the Ctrl-Break shut-out.
#include <gtest/gtest.h>

#include <vector>

#include "download.h"
#include "sim.h"
#include "timing.h"
#include "wincheck.h"

namespace {

// One simulated environment, the answer expected in it and the exact calls that lead there.
struct WindowsCase {
  const char* name;
  sim::DosWorld world;
  int16_t result;
  std::vector<uint16_t> calls;  // the multiplex functions issued, in order
};

// Each expected list is the beginning of the longest one, Standard30's six calls. A step that
// settles the answer, yes or no, must be the last: TaskSwitcher ends with 0 after four calls, and
// a fifth would fail the comparison.
TEST(CheckWindows, DecidesAtTheFirstAnsweringStep) {
  const std::vector<WindowsCase> cases = {
      {"Windows31", sim::DosWorld::Windows31, 1, {0x160A}},
      {"Enhanced30", sim::DosWorld::Windows30Enhanced, 1, {0x160A, 0x1600}},
      {"PlainDos", sim::DosWorld::PlainDos, 0, {0x160A, 0x1600, 0x4680}},
      {"TaskSwitcher", sim::DosWorld::TaskSwitcher, 0, {0x160A, 0x1600, 0x4680, 0x4B02}},
      {"Standard30",
       sim::DosWorld::Windows30Standard,
       1,
       {0x160A, 0x1600, 0x4680, 0x4B02, 0x1605, 0x1606}},
  };
  for (const WindowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    sim::SetDosWorld(c.world);
    EXPECT_EQ(CheckWindows(), c.result);
    EXPECT_EQ(sim::MultiplexCalls(), c.calls);
  }
}

struct BreakCase {
  const char* name;
  int before;
  std::vector<int16_t> flags;
  int after;
};

TEST(Uninterruptable, SavesAndRestoresTheCheckingState) {
  const std::vector<BreakCase> cases = {
      {"OnRestored", 1, {1, 0}, 1},
      {"OffRestored", 0, {1, 0}, 0},
      // The second shut-out saves the state the first one set.
      {"TwiceInARow", 1, {1, 1, 0}, 0},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    sim::SetBreakCheckState(c.before);
    // Traced for TwiceInARow: the first 1 saves state 1 and sets 0, the second saves that 0, and
    // the closing 0 restores 0 instead of the original 1. Calls must therefore be paired for the
    // user's state to come back.
    for (int16_t flag : c.flags) {
      Uninterruptable(flag);
      if (flag != 0) {
        EXPECT_EQ(sim::BreakCheckState(), 0);
      }
    }
    EXPECT_EQ(sim::BreakCheckState(), c.after);
  }
}

// The break at 10 ms falls inside the shut-out, which ends at 20 ms, and the one at 30 ms falls
// after it. Both must reach the handler, so ending the shut-out restores the checking state but
// leaves the handler in place.
TEST(Uninterruptable, BreaksAreTakenByTheHandlerFromThenOn) {
  sim::Reset();
  sim::RaiseBreakAt(10);
  sim::RaiseBreakAt(30);
  Uninterruptable(1);
  Delay(20);
  Uninterruptable(0);
  Delay(20);
  EXPECT_EQ(sim::BreakHandlerCalls(), 2);
  EXPECT_FALSE(sim::BreakEndedProgram());
  EXPECT_EQ(newctrlbreak(), 1);
}

}  // namespace
