#include "e2e_fixture.h"

#include <chrono>
#include <regex>
#include <thread>

bool AwaitTraceRecord(const std::string& path, const std::string& text, ChildProcess* program) {
  ProcessEnd end;
  for (int tries = 0; tries < 6000; ++tries) {
    const bool ended = program != nullptr && program->Ended(&end);
    if (ReadWhole(path).find(" " + text) != std::string::npos)
      return true;
    if (ended)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string WithoutProgressLines(const std::string& text) {
  static const std::regex progress(
      "quendrix: (waiting for [^\n]*: [0-9]+ s|[0-9]+% [0-9]+ of [0-9]+ bytes[^\n]*)\n");
  return std::regex_replace(text, progress, "");
}

void EndToEndTest::SetUp() {
  contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(kImageSize);
  file_ = dir_.Write("UPDATE.QX", contents_);
}

void EndToEndTest::StartAdapter(const std::vector<std::string>& flags) {
  Launch launch;
  launch.argv = {QX_QXEMU_BIN,
                 "--product",
                 "QX-ISDN TA",
                 "--revision",
                 "3C",
                 "--revision-after",
                 "3D",
                 "--line-speed",
                 "--restart-ms",
                 "1500",
                 "--save",
                 dir_.Path("received"),
                 "--exit-after-restart"};
  // The flags go last so that a test can repeat an option to override it: {"--revision", "3D"}
  // replaces the 3C above.
  launch.argv.insert(launch.argv.end(), flags.begin(), flags.end());
  launch.outputLines = true;
  launch.errorFile = dir_.Path("adapter.err");
  adapter_ = std::make_unique<ChildProcess>(launch);
  device_ = adapter_->ReadLine();
  // Searching backwards from position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(device_.rfind("/dev/", 0), 0u) << device_;
}

int EndToEndTest::AdapterEnds(int timeoutSeconds) {
  return adapter_->Wait(timeoutSeconds).exitCode;
}

std::string EndToEndTest::AdapterReport() const {
  return ReadWhole(dir_.Path("adapter.err"));
}

std::string EndToEndTest::Received() const {
  return ReadWhole(dir_.Path("received"));
}

ProcessEnd EndToEndTest::RunQxinfo(const std::vector<std::string>& args,
                                   const std::vector<std::pair<std::string, std::string>>& env,
                                   int timeoutSeconds) {
  Launch launch;
  launch.argv = {QX_QXINFO_BIN};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = env;
  return RunProcess(launch, timeoutSeconds);
}

Launch EndToEndTest::Quendrix(const std::vector<std::string>& args) const {
  Launch launch;
  launch.argv = {QX_QUENDRIX_BIN};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = {{"QUENDRIX_COM2", device_}};
  return launch;
}
