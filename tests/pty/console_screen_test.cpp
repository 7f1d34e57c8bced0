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
#include "scratch_dir.h"
#include "screen_model.h"

namespace {

// One script of the probe and its two outcomes: screen is the final state after all redrawing, log
// the plain text in the order it was written.
struct ScreenCase {
  const char* script;
  std::vector<std::string> screen;  // what the terminal shows at the end
  bool hidesCursor;
  const char* log;  // what a file receives
};

// The two outcomes differ where the terminal is redrawn. In "transfer" the adapter line replaces
// the "Reading" message on the screen, while the log keeps both; in "rows" the X is drawn over the
// third column of "first" and never reaches the log.
const ScreenCase kScreens[] = {
    {"transfer",
     {"Terminal adapter (COM2):", "Quendrix is proceeding...done."},
     true,
     "Reading terminal adapter parameters...\nTerminal adapter (COM2):\n"
     "Quendrix is proceeding...done.\n"},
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
  // A control sequence that the model does not know would make its rows unreliable, so none may
  // occur.
  EXPECT_EQ(model.unknownControls, "");
}

TEST_P(ConsoleScreenTest, FileHoldsOnlyTheMessages) {
  const ScreenCase& screen = GetParam();
  ScratchDir dir;
  const std::string path = dir.Path("console.log");
  PtyProbe probe({"screen", screen.script}, path);
  ProcessEnd end = probe.Finish();
  EXPECT_EQ(ReadWhole(path), screen.log);
  // With standard output in a file, nothing at all may reach the terminal, not even cursor
  // controls.
  EXPECT_EQ(end.out, "");
}

// The script names double as test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Screens, ConsoleScreenTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.script); });

// The percentage stands three columns right of the spinner, behind the text.
TEST(ConsoleTransferTest, ThePercentageFollowsTheSpinnerOnTheLine) {
  PtyProbe probe({"screen", "transfer"});
  const ScreenModel during = ReplayOnScreen(probe.ReadUntil(" 42%"));
  ASSERT_FALSE(during.rows.empty());
  const std::string row = during.rows.back();
  // 25 columns of text, 1 for the spinner, 3 blanks and 3 for "42%" make 32. The check stops the
  // test here because row[25] and the substrings below rely on that length.
  ASSERT_EQ(row.size(), 32u) << row;
  EXPECT_EQ(row.substr(0, 25), "Quendrix is proceeding...");
  EXPECT_NE(std::string("-\\|/").find(row[25]), std::string::npos) << row;
  EXPECT_EQ(row.substr(26), "   42%");
  EXPECT_FALSE(during.cursorVisible);
  probe.Finish();
}

TEST(ConsoleCursorTest, ShownAgainWhenTerminatedWhileHidden) {
  PtyProbe probe({"screen", "hidden"});
  // Waits for the script's text before signalling, so that the signal finds the cursor already
  // hidden.
  probe.ReadUntil("hidden");
  probe.Signal(SIGTERM);
  ProcessEnd end = probe.Finish();
  // The probe must restore the cursor and still die of the signal, so that its parent sees a
  // termination and not a normal exit.
  ASSERT_EQ(end.signal, SIGTERM);
  ScreenModel model = ReplayOnScreen(end.out);
  EXPECT_TRUE(model.cursorWasHidden);
  EXPECT_TRUE(model.cursorVisible);
}

}  // namespace
