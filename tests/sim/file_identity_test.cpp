// The file sent is the file checked: an update file that is replaced,
// re-linked or rewritten while the update runs is refused before its first
// block, or cancelled before the EOT, and never reported as sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "main.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

namespace {

constexpr char kChanged[] = "quendrix: the transfer failed: the file changed during the update\n";
constexpr char kCancelledMessage[] = "There were too many error retries during Quendrix.";

// The adapter, with a change to the file once it has received a number of
// blocks of the batch (block 0 counted); 0 changes it at its first byte, in
// the dialogue.
class ChangingFile : public TerminalAdapter {
 public:
  ChangingFile(const AdapterSettings& settings, size_t afterBlocks, std::function<void()> change)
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

enum class Change { kReplaced, kRelinked, kRewrittenInPlace };

struct ChangeCase {
  const char* name;
  Change change;
  size_t afterBlocks;
};

const ChangeCase kChanges[] = {
    {"ReplacedInTheDialogue", Change::kReplaced, 0},
    {"RelinkedInTheDialogue", Change::kRelinked, 0},
    {"RewrittenInTheDialogue", Change::kRewrittenInPlace, 0},
    {"ReplacedAtBlockTen", Change::kReplaced, 11},
    {"RelinkedAtBlockTen", Change::kRelinked, 11},
    {"RewrittenAtBlockTen", Change::kRewrittenInPlace, 11},
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class FileChanged : public ::testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override {
    sim::Reset();
    contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(12000);
    other_ = UpdateHeader("QX-ISDN TA", "3D") + std::string(12000, 'x');
    target_ = dir_.Write("UPDATE.QX", contents_);
    dir_.Write("OTHER.QX", other_);
    named_ = target_;
    if (GetParam().change == Change::kRelinked) {
      named_ = dir_.Path("CURRENT.QX");
      ASSERT_EQ(symlink(target_.c_str(), named_.c_str()), 0);
    }
  }

  void Apply(Change change) const {
    switch (change) {
      case Change::kReplaced:
        ASSERT_EQ(std::rename(dir_.Path("OTHER.QX").c_str(), target_.c_str()), 0);
        break;
      case Change::kRelinked: {
        const std::string next = dir_.Path("NEXT.QX");
        ASSERT_EQ(symlink(dir_.Path("OTHER.QX").c_str(), next.c_str()), 0);
        ASSERT_EQ(std::rename(next.c_str(), named_.c_str()), 0);
        break;
      }
      case Change::kRewrittenInPlace: {
        const int fd = open(target_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, other_.data(), other_.size(), 0), static_cast<ssize_t>(other_.size()));
        close(fd);
        break;
      }
    }
  }

  const ScopedSetting noPassword_{"QUENDRIX_PASSWORD"};
  ScratchDir dir_;
  std::string contents_;
  std::string other_;
  std::string target_;
  std::string named_;
};

TEST_P(FileChanged, IsNeverReportedAsSentAndSaysSo) {
  const ChangeCase& c = GetParam();
  AdapterSettings settings;
  settings.password = "SECRET";
  ChangingFile adapter(settings, c.afterBlocks, [this, &c] { Apply(c.change); });
  sim::AttachPeer(&adapter);
  std::vector<std::string> args = {"quendrix", "/C2", named_};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status = QuendrixMain(static_cast<int>(args.size()), argv.data());

  EXPECT_NE(status, 0);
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
