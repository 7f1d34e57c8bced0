// A trace (QUENDRIX_TRACE) that could take records somewhere they must not go
// is a setting error, before anything is opened: a symbolic link, a named
// pipe nobody reads, the serial device itself, another device, a file of
// another user.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_fixture.h"

namespace {

constexpr uid_t kNobody = 65534;

struct RefusedTrace {
  const char* name;
  // Makes the trace's path in the test's directory (the adapter's device is
  // given); returns it.
  std::string (*make)(const ScratchDir& dir, const std::string& device);
  const char* cause;
};

const RefusedTrace kRefused[] = {
    {"SymbolicLink",
     [](const ScratchDir& dir, const std::string&) {
       const std::string victim = dir.Write("victim", "kept\n");
       EXPECT_EQ(symlink(victim.c_str(), dir.Path("trace").c_str()), 0);
       return dir.Path("trace");
     },
     "a symbolic link, not a regular file"},
    {"NamedPipeNobodyReads",
     [](const ScratchDir& dir, const std::string&) {
       EXPECT_EQ(mkfifo(dir.Path("trace").c_str(), 0600), 0);
       return dir.Path("trace");
     },
     "a named pipe, not a regular file"},
    {"TheSerialDevice", [](const ScratchDir&, const std::string& device) { return device; },
     "a character device, not a regular file"},
    {"AFullDevice", [](const ScratchDir&, const std::string&) { return std::string("/dev/full"); },
     "a character device, not a regular file"},
    {"AnotherUsersFile",
     [](const ScratchDir& dir, const std::string&) {
       const std::string trace = dir.Write("trace", "theirs\n");
       EXPECT_EQ(chown(trace.c_str(), kNobody, kNobody), 0);
       return trace;
     },
     "it belongs to another user"},
};

void PrintTo(const RefusedTrace& c, std::ostream* out) {
  *out << c.name;
}

class TraceRefused : public EndToEndTest, public ::testing::WithParamInterface<RefusedTrace> {};

TEST_P(TraceRefused, IsASettingErrorAndTouchesNothing) {
  const RefusedTrace& c = GetParam();
  StartAdapter();
  const std::string trace = c.make(dir_, device_);
  const std::string before = trace.rfind("/dev/", 0) == 0 ? "" : ReadWhole(dir_.Path("victim"));
  Launch launch = Quendrix({"/c2", file_});
  launch.env.push_back({"QUENDRIX_TRACE", trace});
  const ProcessEnd end = RunProcess(launch, 30);
  EXPECT_EQ(end.exitCode, 2) << end.out;
  EXPECT_EQ(end.err, "quendrix: QUENDRIX_TRACE: cannot create " + trace + ": " + c.cause + "\n");
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
  if (!before.empty()) {
    EXPECT_EQ(ReadWhole(dir_.Path("victim")), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Traces, TraceRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
