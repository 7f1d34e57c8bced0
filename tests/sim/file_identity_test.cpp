// The file sent is the file checked: an update file that is replaced,
// re-linked or rewritten while the update runs is refused before its first
// block, or cancelled before the EOT, and never reported as sent.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fixtures.h"
#include "changing_file.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

namespace {

// The start command went out: the adapter may wait for a file.
constexpr char kChanged[] =
    "quendrix: the transfer failed: the file changed during the update\n"
    "quendrix: the adapter may wait in download mode for a file: run quendrix again\n";
constexpr char kCancelledMessage[] = "There were too many error retries during Quendrix.";

// The adapter, with a change to the file once it has received a number of
// blocks of the batch (block 0 counted); 0 changes it at its first byte, in
// the dialogue.
class ChangingAdapter : public TerminalAdapter {
 public:
  ChangingAdapter(const AdapterSettings& settings, size_t afterBlocks, std::function<void()> change)
      : TerminalAdapter(settings), afterBlocks_(afterBlocks), change_(std::move(change)) {}
  void Input(int64_t timeUs, uint8_t byte) override {
    TerminalAdapter::Input(timeUs, byte);
    if (change_ && receiver().blocks().size() >= afterBlocks_) {
      change_();
      change_ = nullptr;
    }
  }

 private:
  size_t afterBlocks_;
  std::function<void()> change_;
};

struct ChangeCase {
  const char* name;
  FileChange change;
  size_t afterBlocks;
};

const ChangeCase kChanges[] = {
    {"ReplacedInTheDialogue", FileChange::kReplaced, 0},
    {"RelinkedInTheDialogue", FileChange::kRelinked, 0},
    {"RewrittenInTheDialogue", FileChange::kRewrittenInPlace, 0},
    {"ReplacedAtBlockTen", FileChange::kReplaced, 11},
    {"RelinkedAtBlockTen", FileChange::kRelinked, 11},
    {"RewrittenAtBlockTen", FileChange::kRewrittenInPlace, 11},
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class FileChanged : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    sim::Reset();
    contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(12000);
    const std::string other = UpdateHeader("QX-ISDN TA", "3D") + std::string(12000, 'x');
    changing_.emplace(dir_.Root(), contents_, other, GetParam().change);
    ASSERT_TRUE(changing_->ready());
  }

  const ScopedSetting noPassword_{"QUENDRIX_PASSWORD"};
  ScratchDir dir_;
  std::string contents_;
  std::optional<ChangingFile> changing_;
};

TEST_P(FileChanged, IsNeverReportedAsSentAndSaysSo) {
  const ChangeCase& c = GetParam();
  AdapterSettings settings;
  settings.password = "SECRET";
  ChangingAdapter adapter(settings, c.afterBlocks, [this] { EXPECT_TRUE(changing_->Apply()); });
  sim::AttachPeer(&adapter);
  const int status = RunQuendrix({"/C2", changing_->named()});

  EXPECT_EQ(status, 5);
  const std::string out = sim::Transcript();
  EXPECT_NE(out.find(kCancelledMessage), std::string::npos) << out;
  EXPECT_EQ(out.find("successfully completed"), std::string::npos) << out;
  EXPECT_EQ(sim::ErrorOutput(), kChanged);
  EXPECT_TRUE(adapter.files().empty() || !adapter.batchComplete());
  if (c.afterBlocks == 0) {
    EXPECT_TRUE(adapter.receiver().blocks().empty());
  }
  EXPECT_FALSE(sim::Port().open);
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChanged, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
