// The spinner and the percentage on the virtual screen.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "fixtures.h"
#include "keyboard.h"
#include "modem.h"
#include "scratch_dir.h"
#include "sim.h"
#include "test_peers.h"

namespace {

using std::string;

constexpr int kRow = 7;
constexpr int kSpinnerColumn = 26;
const string kLead = "Sending the update file: ";  // leaves the cursor at column 26

class TransferDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    sim::AttachPeer(&adapter_);
    ASSERT_EQ(ModemOpen(1, 2), 1);
    GotoXY(1, kRow);
    ConsolePrintf("%s", kLead.c_str());
    ASSERT_EQ(sim::CursorColumn(), kSpinnerColumn);
    // The hook is set only after the lead stands on the screen, so Observe does not take the
    // half-printed lead for a disturbed one.
    sim::OnConsoleChange([this] { Observe(); });
  }
  void TearDown() override {
    // The hook captures this fixture and goes first; a console change during the closing would
    // otherwise still land in Observe.
    sim::OnConsoleChange(nullptr);
    ModemClose();
    sim::Reset();
  }

  // Records each new spinner frame and each new text right of the spinner.
  void Observe() {
    const string row = sim::ScreenRow(kRow);
    // Screen columns count from 1 and the string from 0, so column 26 is row[25], the character
    // right behind the 25 of the lead.
    const char frame = row[kSpinnerColumn - 1];
    if (frames_.empty() || frames_.back() != frame)
      frames_.push_back(frame);
    string right = row.substr(kSpinnerColumn);
    // On a blank right side nothing is found, npos + 1 wraps to 0 and the erase leaves "". Leading
    // blanks stay, hence the three before each expected percentage.
    right.erase(right.find_last_not_of(' ') + 1);
    if (texts_.empty() || texts_.back() != right)
      texts_.push_back(right);
    if (row.substr(0, kLead.size()) != kLead)
      leadDisturbed_ = true;
    if (row.substr(kSpinnerColumn, 2) != "  ")
      gapDisturbed_ = true;
  }

  int16_t Send(size_t length) {
    return ModemTransfer(dir_.Write("update.qx", Payload(length)).c_str());
  }

  void ExpectClearedAtTheEnd() {
    EXPECT_EQ(sim::ScreenRow(kRow), kLead + string(80 - kLead.size(), ' '));
    EXPECT_EQ(sim::CursorColumn(), kSpinnerColumn);
    EXPECT_EQ(sim::CursorRow(), kRow);
    EXPECT_EQ(sim::CursorShape(), CURSOR_NORMAL);
    EXPECT_FALSE(leadDisturbed_);
    EXPECT_FALSE(gapDisturbed_);
  }

  ScratchDir dir_;
  TerminalAdapter adapter_{Receiving()};
  std::vector<char> frames_;
  std::vector<string> texts_;
  bool leadDisturbed_ = false;
  bool gapDisturbed_ = false;
};

TEST_F(TransferDisplay, TheSpinnerTurnsThroughItsFramesInOrder) {
  EXPECT_EQ(Send(5000), 1);
  ASSERT_GE(frames_.size(), 6u);
  EXPECT_EQ(frames_.front(), ' ');
  EXPECT_EQ(frames_.back(), ' ');
  const string order = "-\\|/";
  // The first and last entries are the blanks around the transfer. Entry 5 is '-' again, since (5
  // - 1) % 4 is 0.
  for (size_t i = 1; i + 1 < frames_.size(); ++i)
    EXPECT_EQ(frames_[i], order[(i - 1) % 4]) << i;
  ExpectClearedAtTheEnd();
}

TEST_F(TransferDisplay, HalfwayAndFullForATwoBlockFile) {
  EXPECT_EQ(Send(2048), 1);
  EXPECT_EQ(texts_, (std::vector<string>{"", "   0%", "   50%", "   100%", ""}));
  ExpectClearedAtTheEnd();
}

// Each transfer takes its own file's length, however full the last one got.
TEST_F(TransferDisplay, ASecondTransferShowsItsOwnPercentage) {
  EXPECT_EQ(Send(3), 1);
  TerminalAdapter second(Receiving());
  sim::AttachPeer(&second);
  texts_.clear();
  EXPECT_EQ(Send(2048), 1);
  EXPECT_EQ(texts_, (std::vector<string>{"", "   0%", "   50%", "   100%", ""}));
  // The second model is a local and dies before TearDown closes the port, so the fixture's own
  // peer is put back.
  sim::AttachPeer(&adapter_);
}

TEST_F(TransferDisplay, ThePercentageStandsThreeColumnsRightOfTheSpinner) {
  // 1024 of 2432 bytes is 42 %.
  EXPECT_EQ(Send(2432), 1);
  // Two blocks of 1024 and three of 128 carry the file. The sums 1024, 2048, 2176, 2304 and 2432
  // give 42, 84, 89, 94 and 100, rounded down.
  EXPECT_EQ(texts_, (std::vector<string>{"", "   0%", "   42%", "   84%", "   89%", "   94%",
                                         "   100%", ""}));
  ExpectClearedAtTheEnd();
}

TEST_F(TransferDisplay, AThreeByteFileIsFullWithItsOnlyBlock) {
  EXPECT_EQ(Send(3), 1);
  EXPECT_EQ(texts_, (std::vector<string>{"", "   0%", "   100%", ""}));
  ExpectClearedAtTheEnd();
}

TEST_F(TransferDisplay, AFileOfLengthZeroShowsOnlyTheSpinner) {
  EXPECT_EQ(Send(0), 0);
  EXPECT_EQ(texts_, (std::vector<string>{""}));
  EXPECT_GE(frames_.size(), 3u);
  ExpectClearedAtTheEnd();
}

TEST_F(TransferDisplay, TheCursorIsHiddenWhileTheFileGoes) {
  std::vector<int> shapes;
  // Only changes of shape are kept, so a cursor that came back between two blocks would add
  // entries and fail the comparison.
  sim::OnConsoleChange([&shapes] {
    if (shapes.empty() || shapes.back() != sim::CursorShape())
      shapes.push_back(sim::CursorShape());
  });
  EXPECT_EQ(Send(3000), 1);
  EXPECT_EQ(shapes, (std::vector<int>{CURSOR_NONE, CURSOR_NORMAL}));
}

TEST_F(TransferDisplay, EscapeClearsTheLineToo) {
  // At the line's real pace 20000 bytes take over ten seconds, so the key at 2000 ms falls inside
  // the transfer.
  sim::SetLineTiming(true);
  sim::QueueKeys(2000, {KEY_ESCAPE});
  EXPECT_EQ(Send(20000), 0);
  ExpectClearedAtTheEnd();
}

TEST_F(TransferDisplay, IdleWithoutARecordOnlyTurnsTheSpinner) {
  EXPECT_EQ(Send(3), 1);
  GotoXY(40, 12);
  for (const char frame : {'-', '\\'}) {
    std::vector<string> expected;
    for (int row = 1; row <= 25; ++row)
      expected.push_back(sim::ScreenRow(row));
    // The rows are copied before the call and only the spinner's cell is changed, so any other
    // cell that Idle touches shows up as a difference.
    expected[kRow - 1][kSpinnerColumn - 1] = frame;
    Idle(nullptr);
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(sim::ScreenRow(row), expected[row - 1]) << row;
    EXPECT_EQ(sim::CursorColumn(), 40);
    EXPECT_EQ(sim::CursorRow(), 12);
  }
}

}  // namespace
