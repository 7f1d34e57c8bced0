// lrzsz's sz, a YMODEM sender of its own, sends real files over a
// pseudo-terminal to the adapter model's receiver.
#include <gtest/gtest.h>

#include <future>
#include <unistd.h>
#include <string>
#include <vector>

#include "child_process.h"
#include "fixtures.h"
#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "scratch_dir.h"
#include "terminal_adapter.h"

namespace {

constexpr const char* kSz = "/usr/bin/sz";

struct SzCase {
  size_t size;
  bool plainYmodem;  // 'C' and an ACK for every block instead of 'G'
};

void PrintTo(const SzCase& c, std::ostream* os) {
  *os << c.size << (c.plainYmodem ? " bytes, YMODEM" : " bytes, YMODEM-g");
}

// sz with standard input and output on the device; its reports go nowhere.
Launch Sz(const std::string& device, const std::string& file) {
  Launch launch;
  launch.argv = {kSz, "--ymodem", "--binary", file};
  launch.inputDevice = device;
  launch.outputDevice = device;
  launch.errorFile = "/dev/null";
  return launch;
}

std::string Describe(const TerminalAdapter& adapter) {
  std::string text = "mode " + std::to_string(static_cast<int>(adapter.mode()));
  for (const ReceivedFile& file : adapter.files())
    text += ", " + file.header.name + " with " + std::to_string(file.data.size()) + " bytes" +
            (file.ended ? " ended" : "");
  return text;
}

class SzToModel : public testing::TestWithParam<SzCase> {};

TEST_P(SzToModel, ReceivedFileEqualsTheOriginal) {
  if (access(kSz, X_OK) != 0)
    GTEST_SKIP() << "lrzsz is not installed";
  const SzCase& c = GetParam();
  ScratchDir dir;
  std::string name = "image_" + std::to_string(c.size) + ".bin";
  const std::string content = Payload(c.size);
  const std::vector<uint8_t> original(content.begin(), content.end());
  const std::string path = dir.Write(name, content);

  AdapterSettings settings;
  settings.faults = {Fault::kDownloadAtOpen};
  settings.plainYmodem = c.plainYmodem;
  TerminalAdapter adapter(settings);
  PseudoTerminal pty(PseudoTerminal::ForLinePeer());
  PtyRunner runner(pty.master(), adapter);
  // Without acknowledgements sz flushes the device on exit, which can drop its
  // unread end-of-batch block; the acknowledged EOT is then where its file ends.
  auto finished = [&] {
    bool fileEnded = !adapter.files().empty() && adapter.files().back().ended;
    return adapter.cancelSeen() || adapter.receiverCancelled() ||
           (c.plainYmodem ? adapter.batchComplete() : fileEnded);
  };
  std::future<PtyRunner::End> line =
      std::async(std::launch::async, [&] { return runner.Run(finished); });

  const ProcessEnd sz = RunProcess(Sz(pty.path(), path), 60);
  // A receiver that never finishes must not hang the test.
  if (line.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    runner.Stop();
  line.get();

  EXPECT_EQ(sz.exitCode, 0) << "sz ended by signal " << sz.signal;
  EXPECT_TRUE(finished()) << Describe(adapter);
  EXPECT_FALSE(adapter.cancelSeen());
  EXPECT_FALSE(adapter.receiverCancelled());
  ASSERT_EQ(adapter.files().size(), 1u);
  const ReceivedFile& got = adapter.files()[0];
  EXPECT_EQ(got.header.name, name);
  EXPECT_EQ(got.header.length, int64_t(c.size));
  EXPECT_TRUE(got.data == original) << "received " << got.data.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SzToModel,
                         testing::Values(SzCase{0, false}, SzCase{1, false}, SzCase{1000, false},
                                         SzCase{5000, false}, SzCase{70000, false}, SzCase{0, true},
                                         SzCase{1, true}, SzCase{1000, true}, SzCase{70000, true}),
                         [](const testing::TestParamInfo<SzCase>& info) {
                           return (info.param.plainYmodem ? "Ymodem" : "YmodemG") +
                                  std::to_string(info.param.size);
                         });

}  // namespace
