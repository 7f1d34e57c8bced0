// Update files that the real program refuses at the access test, before it
// reads the header or opens the port: each kind of file that is not a
// regular file, and files that block 0 cannot announce.
#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "child_process.h"
#include "fixtures.h"
#include "scratch_dir.h"

namespace {

const std::string kHeader = UpdateHeader("QX-ISDN TA", "3D") + "image";

// A bound socket in the scratch directory; closed with the test.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  }
  ~BoundSocket() { close(fd_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

TEST(RefusedFile, EachFailsTheAccessTestAtOnceWithItsCause) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.Path("pipe.qx").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.Path("folder.qx").c_str(), 0755), 0);
  BoundSocket socket(dir.Path("socket.qx"));
  const std::string longName = dir.Write(std::string(126, 'n') + ".qx", kHeader);
  const std::string large = dir.Write("large.qx", kHeader);
  ASSERT_EQ(truncate(large.c_str(), off_t{3} << 30), 0);

  const struct {
    std::string file;
    std::string cause;
  } cases[] = {
      {dir.Path("pipe.qx"), "a named pipe, not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {dir.Path("folder.qx"), "a directory, not a regular file"},
      {dir.Path("socket.qx"), "a socket, not a regular file"},
      {longName, "its base name has 129 characters; the transfer's header holds "},
      {large, "3221225472 bytes are more than the transfer can announce"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Launch launch;
    launch.argv = {QX_QUENDRIX_BIN, "/c2", c.file};
    launch.env = {{"QUENDRIX_COM2", dir.Path("no-port")}};
    // A program that blocked or read the file whole would be killed here.
    ProcessEnd run = RunProcess(launch, 10);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "QUENDRIX 1.3\n\n" + c.file + ":  File is inaccessible.\n\n");
    EXPECT_EQ(run.err.rfind("quendrix: " + c.file + ": " + c.cause, 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
}

}  // namespace
