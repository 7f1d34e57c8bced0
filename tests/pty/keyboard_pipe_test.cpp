// Keys from a pipe: bytes as they come, a line end as Enter, the end of the
// input as Enter, and nothing is discarded, so piped answers all arrive.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_probe_session.h"

namespace {

struct PipeCase {
  const char* name;
  const char* input;
  const char* operations;
  std::vector<std::string> lines;
};

const PipeCase kPipes[] = {
    {"AnswerThenEnd", "y\n", "dggg", {"key 121", "key 13", "key 13"}},
    {"EscapeAsItComes", "\x1b[D", "ggg", {"key 27", "key 91", "key 68"}},
    {"PollSeesKeyThenEnd", "y", "hghg", {"hit 1", "key 121", "hit 0", "key 13"}},
    {"DiscardKeepsWhatWasPolled", "y\n", "hdgg", {"hit 1", "key 121", "key 13"}},
    {"EmptyInput", "", "hg", {"hit 0", "key 13"}},
};

void PrintTo(const PipeCase& row, std::ostream* out) {
  *out << row.name;
}

class KeyboardPipeTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(KeyboardPipeTest, ReadsTheInput) {
  const PipeCase& pipe = GetParam();
  ProcessEnd end = RunProbeOnPipes({"keys", pipe.operations}, pipe.input);
  std::vector<std::string> all;
  for (const std::string& line : LinesStartingWith(end.out, "")) {
    if (line != "end")
      all.push_back(line);
  }
  EXPECT_EQ(all, pipe.lines);
}

INSTANTIATE_TEST_SUITE_P(Pipes, KeyboardPipeTest, ::testing::ValuesIn(kPipes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
