// lrzsz's sz, a YMODEM sender of its own, sends real files over a
// pseudo-terminal to the adapter model's receiver.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <cstdlib>
#include <string>
#include <vector>

#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "terminal_adapter.h"

extern char** environ;

namespace {

constexpr const char* kSz = "/usr/bin/sz";

struct SzCase {
  size_t size;
  bool plainYmodem;  // 'C' and an ACK for every block instead of 'G'
};

void PrintTo(const SzCase& c, std::ostream* os) {
  *os << c.size << (c.plainYmodem ? " bytes, YMODEM" : " bytes, YMODEM-g");
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/qx_lrzsz_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::vector<uint8_t> WriteFile(const std::string& path, size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t state = 12345;
  for (uint8_t& b : data) {
    state = state * 1103515245 + 12345;
    b = static_cast<uint8_t>(state >> 16);
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
  return data;
}

// sz with standard input and output on the device; its reports go nowhere.
pid_t SpawnSz(const std::string& device, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, device.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {kSz, "--ymodem", "--binary", file};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, kSz, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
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
  TempDir dir;
  std::string name = "image_" + std::to_string(c.size) + ".bin";
  std::vector<uint8_t> original = WriteFile(dir.path() + "/" + name, c.size);

  AdapterSettings settings;
  settings.faults = {Fault::kDownloadAtOpen};
  settings.plainYmodem = c.plainYmodem;
  TerminalAdapter adapter(settings);
  PseudoTerminal pty;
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

  pid_t sz = SpawnSz(pty.slavePath(), dir.path() + "/" + name);
  int status = -1;
  if (sz > 0)
    waitpid(sz, &status, 0);
  // A receiver that never finishes must not hang the test.
  if (line.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    runner.Stop();
  line.get();

  ASSERT_GT(sz, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "sz status " << status;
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
