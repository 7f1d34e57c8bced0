// A signal that dumps core, in the middle of the transfer: the program is not
// dumpable, so no core file holds the adapter's password or
// QUENDRIX_PASSWORD.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"

namespace {

constexpr char kAdapterPassword[] = "Adapter-7secret";
constexpr char kDefaultPassword[] = "Setting-9secret";

struct DumpCase {
  const char* name;
  int signal;
};

const DumpCase kDumps[] = {{"Abort", SIGABRT}, {"SegmentationFault", SIGSEGV}};

void PrintTo(const DumpCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr)
    return names;
  while (const dirent* entry = readdir(listing))
    names.push_back(entry->d_name);
  closedir(listing);
  return names;
}

class CoreDumpingSignal : public EndToEndTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(CoreDumpingSignal, LeavesNoCoreWithThePassword) {
  StartAdapter({"--password", kAdapterPassword});
  Launch launch = Quendrix({"/c2", file_});
  const std::string trace = dir_.Path("session.trace");
  launch.env.push_back({"QUENDRIX_TRACE", trace});
  launch.env.push_back({"QUENDRIX_PASSWORD", kDefaultPassword});
  // In the scratch directory with no limit on core files: where the system
  // writes cores into the working directory, one would be there.
  const std::vector<std::string> argv = launch.argv;
  const std::string directory = dir_.Root();
  launch.argv.clear();
  launch.body = [argv, directory] {
    const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_CORE, &unlimited) != 0 || chdir(directory.c_str()) != 0)
      return 125;
    return ExecProgram(argv);
  };
  ChildProcess program(launch);
  ASSERT_TRUE(AwaitTraceRecord(trace, "block 1:", &program))
      << ReadWhole(trace) << program.Wait(0).err << AdapterReport();
  program.Signal(GetParam().signal);
  // It ends by the signal (under a sanitizer, by the sanitizer's own handler).
  const ProcessEnd end = program.Wait(30);
  EXPECT_FALSE(end.killed);
  EXPECT_NE(end.exitCode, 0);
  std::vector<std::string> cores;
  for (const std::string& name : Names(directory)) {
    if (name.rfind("core", 0) != 0)
      continue;
    cores.push_back(name);
    const std::string core = ReadWhole(dir_.Path(name));
    for (const char* secret : {kAdapterPassword, kDefaultPassword})
      EXPECT_EQ(core.find(secret), std::string::npos) << name << " holds " << secret;
  }
  EXPECT_TRUE(cores.empty()) << cores.front();
}

INSTANTIATE_TEST_SUITE_P(Signals, CoreDumpingSignal, ::testing::ValuesIn(kDumps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
