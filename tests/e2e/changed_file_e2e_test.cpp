// The real program against the adapter emulator at line speed while the
// update file changes under it: replaced, re-linked or rewritten in place,
// during the dialogue or at block 10. The adapter never gets another file
// reported as sent.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "changing_file.h"
#include "e2e_fixture.h"

namespace {

struct ChangeCase {
  const char* name;
  FileChange change;
  bool atBlockTen;  // else in the dialogue, once the file's header was shown
};

const ChangeCase kChanges[] = {
    {"ReplacedInTheDialogue", FileChange::kReplaced, false},
    {"RelinkedInTheDialogue", FileChange::kRelinked, false},
    {"RewrittenAtBlockTen", FileChange::kRewrittenInPlace, true},
    {"ReplacedAtBlockTen", FileChange::kReplaced, true},
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class FileChangedUnderway : public EndToEndTest, public ::testing::WithParamInterface<ChangeCase> {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    // Twelve blocks: block 10 goes out with two to follow.
    contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(12000);
    other_ = UpdateHeader("QX-ISDN TA", "3D") + std::string(12000, 'x');
    changing_.emplace(dir_.Root(), contents_, other_, GetParam().change);
    ASSERT_TRUE(changing_->ready());
    file_ = changing_->named();
  }

  std::optional<ChangingFile> changing_;
  std::string other_;
};

TEST_P(FileChangedUnderway, IsNeverReportedAsSent) {
  const ChangeCase& c = GetParam();
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  const std::string trace = dir_.Path("session.trace");
  launch.env.push_back({"QUENDRIX_TRACE", trace});
  ChildProcess program(launch);
  ASSERT_TRUE(AwaitTraceRecord(trace, c.atBlockTen ? "block 10:" : "file " + file_ + ":", &program))
      << ReadWhole(trace) << program.Wait(0).err;
  ASSERT_TRUE(changing_->Apply());
  const ProcessEnd end = program.Wait(120);
  EXPECT_NE(end.exitCode, 0) << end.out;
  EXPECT_NE(end.out.find("There were too many error retries during Quendrix."), std::string::npos)
      << end.out;
  EXPECT_EQ(end.out.find("successfully completed"), std::string::npos) << end.out;
  EXPECT_NE(end.err.find("quendrix: the transfer failed: the file changed during the update\n"),
            std::string::npos)
      << end.err;
  StopAdapter();
  EXPECT_NE(AdapterReport().find("cancelled by the sender"), std::string::npos) << AdapterReport();
  EXPECT_FALSE(Received() == other_);
}

INSTANTIATE_TEST_SUITE_P(Changes, FileChangedUnderway, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
