// The real program answering its questions from QUENDRIX_ALLOW against the
// adapter emulator, and the statuses a script tells the outcomes by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

struct AllowCase {
  const char* name;
  std::vector<std::string> adapterFlags;  // the file is for QX-ISDN TA 3D
  const char* allow;
  std::vector<std::string> asked;  // each question with its answer, in order
  int status;
};

const AllowCase kAllowCases[] = {
    {"OtherProduct",
     {"--product", "OTHER TA"},
     "other",
     {"Do you wish to Quendrix this version anyway? (Y/N) y"},
     0},
    {"EarlierFirmware",
     {"--revision", "4A"},
     "same,older",
     {"Do you wish to Quendrix the earlier version anyway? (Y/N) y"},
     0},
    {"SameFirmware", {"--revision", "3D"}, "same", {"Proceed with Quendrix anyway? (Y/N) y"}, 0},
    {"SameFirmwareNotAllowed",
     {"--revision", "3D"},
     "other,older",
     {"Proceed with Quendrix anyway? (Y/N) n"},
     4},
    {"OtherProductAllowedSameFirmwareNot",
     {"--product", "OTHER TA", "--revision", "3D"},
     "other",
     {"Do you wish to Quendrix this version anyway? (Y/N) y",
      "Proceed with Quendrix anyway? (Y/N) n"},
     4},
};

void PrintTo(const AllowCase& c, std::ostream* out) {
  *out << c.name;
}

class ScriptedAnswers : public EndToEndTest, public ::testing::WithParamInterface<AllowCase> {};

// Standard input holds the opposite answers: a question that read it would
// answer otherwise.
TEST_P(ScriptedAnswers, AnswerByNameWithoutReadingTheInput) {
  const AllowCase& c = GetParam();
  StartAdapter(c.adapterFlags);
  Launch launch = Quendrix({"/c2", file_});
  launch.env.push_back({"QUENDRIX_ALLOW", c.allow});
  for (const std::string& asked : c.asked)
    launch.input += asked.back() == 'y' ? "n\n" : "y\n";
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
  size_t at = 0;
  for (const std::string& asked : c.asked) {
    at = run.out.find(asked + "\n", at);
    EXPECT_NE(at, std::string::npos) << asked << "\n" << run.out;
  }
  if (c.status == 0) {
    EXPECT_EQ(AdapterEnds(), 0);
    EXPECT_EQ(Received(), contents_);
  } else {
    EXPECT_EQ(run.out.find("Quendrix is proceeding"), std::string::npos) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Questions, ScriptedAnswers, ::testing::ValuesIn(kAllowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings read before the port opens: a refused one is a setting
// error, told on standard error, and nothing is opened or asked.
TEST_F(EndToEndTest, ARefusedSettingEndsWithStatusTwo) {
  struct Case {
    std::string name;
    std::string value;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"QUENDRIX_ALLOW", "same,newer",
       "quendrix: QUENDRIX_ALLOW: \"newer\" names no question; the names are other, older and "
       "same.\n"},
      {"QUENDRIX_TRACE", dir_.Path("missing/trace"),
       "quendrix: QUENDRIX_TRACE: cannot create " + dir_.Path("missing/trace") +
           ": No such file or directory\n"},
      {"QUENDRIX_TRACE", file_,
       "quendrix: QUENDRIX_TRACE: cannot create " + file_ + ": it is the update file\n"},
  };
  device_ = dir_.Path("never-opened");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    Launch launch = Quendrix({"/c2", file_});
    launch.env.push_back({c.name, c.value});
    ProcessEnd run = RunProcess(launch);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "QUENDRIX 1.3\n\n\n");
    EXPECT_EQ(ReadWhole(file_), contents_);
  }
}

}  // namespace
