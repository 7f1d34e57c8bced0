// The console on a terminal draws with ECMA-48; on a file it leaves only the
// messages. One table of screens, judged both ways.
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "console_probe_session.h"
#include "fixtures.h"
#include "screen_model.h"

namespace {

struct ScreenCase {
  const char* script;
  std::vector<std::string> screen;  // what the terminal shows at the end
  bool hidesCursor;
  const char* log;  // what a file receives
};

const ScreenCase kScreens[] = {
    {"progress",
     {"Terminal adapter (COM2):", "Quendrix is proceeding...done."},
     true,
     "Reading terminal adapter parameters...\nTerminal adapter (COM2):\n"
     "Quendrix is proceeding...done.\n"},
    {"percentage",
     {"Terminal adapter (COM2):", "Quendrix is proceeding...-   42%"},
     true,
     "Reading terminal adapter parameters...\nTerminal adapter (COM2):\n"
     "Quendrix is proceeding..."},
    {"rows", {"fiXst", "second!"}, false, "first\nsecond!\n"},
    {"answer", {"Proceed? (Y/N) y", "next"}, false, "Proceed? (Y/N) y\nnext\n"},
};

void PrintTo(const ScreenCase& row, std::ostream* out) {
  *out << row.script;
}

class ConsoleScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ConsoleScreenTest, TerminalShowsTheScreen) {
  const ScreenCase& screen = GetParam();
  PtyProbe probe({"screen", screen.script});
  ProcessEnd end = probe.Finish();
  ScreenModel model = ReplayOnScreen(end.out);
  EXPECT_EQ(model.rows, screen.screen);
  EXPECT_EQ(model.cursorWasHidden, screen.hidesCursor);
  EXPECT_EQ(model.unknownControls, "");
}

TEST_P(ConsoleScreenTest, FileHoldsOnlyTheMessages) {
  const ScreenCase& screen = GetParam();
  std::string path = ::testing::TempDir() + "console_log_" + screen.script;
  PtyProbe probe({"screen", screen.script}, path);
  ProcessEnd end = probe.Finish();
  EXPECT_EQ(ReadWhole(path), screen.log);
  EXPECT_EQ(end.out, "");
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Screens, ConsoleScreenTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.script); });

TEST(ConsoleCursorTest, ShownAgainWhenTerminatedWhileHidden) {
  PtyProbe probe({"screen", "hidden"});
  probe.ReadUntil("hidden");
  probe.Signal(SIGTERM);
  ProcessEnd end = probe.Finish();
  ASSERT_EQ(end.signal, SIGTERM);
  ScreenModel model = ReplayOnScreen(end.out);
  EXPECT_TRUE(model.cursorWasHidden);
  EXPECT_TRUE(model.cursorVisible);
}

}  // namespace
