// The real program against the adapter emulator at line speed while the
// update file changes under it: replaced, re-linked or rewritten in place,
// during the dialogue or at block 10. The adapter never gets another file
// reported as sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "e2e_fixture.h"

namespace {

enum class Change { kReplaced, kRelinked, kRewrittenInPlace };

struct ChangeCase {
  const char* name;
  Change change;
  bool atBlockTen;  // else in the dialogue, once the file's header was shown
};

const ChangeCase kChanges[] = {
    {"ReplacedInTheDialogue", Change::kReplaced, false},
    {"RelinkedInTheDialogue", Change::kRelinked, false},
    {"RewrittenAtBlockTen", Change::kRewrittenInPlace, true},
    {"ReplacedAtBlockTen", Change::kReplaced, true},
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
    target_ = dir_.Write("UPDATE.QX", contents_);
    other_ = UpdateHeader("QX-ISDN TA", "3D") + std::string(12000, 'x');
    dir_.Write("OTHER.QX", other_);
    file_ = target_;
    if (GetParam().change == Change::kRelinked) {
      file_ = dir_.Path("CURRENT.QX");
      ASSERT_EQ(symlink(target_.c_str(), file_.c_str()), 0);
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
        ASSERT_EQ(std::rename(next.c_str(), file_.c_str()), 0);
        break;
      }
      case Change::kRewrittenInPlace: {
        const int fd = open(target_.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const ssize_t written = pwrite(fd, other_.data(), other_.size(), 0);
        close(fd);
        ASSERT_EQ(written, static_cast<ssize_t>(other_.size()));
        break;
      }
    }
  }

  std::string target_;
  std::string other_;
};

TEST_P(FileChangedUnderway, IsNeverReportedAsSent) {
  const ChangeCase& c = GetParam();
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  const std::string trace = dir_.Path("session.trace");
  launch.env.push_back({"QUENDRIX_TRACE", trace});
  ChildProcess program(launch);
  ASSERT_TRUE(AwaitTraceRecord(trace, c.atBlockTen ? "block 10:" : "file " + file_ + ":"));
  Apply(c.change);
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
