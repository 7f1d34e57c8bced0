// A port that cannot be opened: a negative status, nothing on standard output
// and one line on standard error that says why and what to do.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

#include "child_process.h"
#include "pty_pair.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

// A file that stands for a device, removed at the end of the test.
class TempDevice {
 public:
  explicit TempDevice(mode_t mode) {
    char name[] = "/tmp/quendrix-device-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
      close(fd);
    path_ = name;
    chmod(name, mode);
  }
  ~TempDevice() { unlink(path_.c_str()); }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string OwningGroup(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return "";
  const struct group* owner = getgrgid(info.st_gid);
  return owner != nullptr ? owner->gr_name : "";
}

ChildOutcome OpenInChild(const std::string& device, bool asNobody = false) {
  return RunChild([&] { return OpenCom2(device)->status < 0 ? 0 : 1; }, asNobody);
}

void ExpectOneLine(const ChildOutcome& child, const std::string& device,
                   const std::vector<std::string>& fragments) {
  EXPECT_EQ(child.exitCode, 0) << "the open did not fail";
  EXPECT_EQ(child.out, "");
  ASSERT_FALSE(child.err.empty());
  EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << child.err;
  EXPECT_NE(child.err.find(device), std::string::npos) << child.err;
  for (const std::string& fragment : fragments)
    EXPECT_NE(child.err.find(fragment), std::string::npos) << child.err;
}

TEST(SerialOpenFailure, MissingDeviceNamesTheSystemsReason) {
  const std::string device = "/nonexistent/quendrix-tty";
  ExpectOneLine(OpenInChild(device), device, {"No such file or directory"});
}

TEST(SerialOpenFailure, FileThatIsNoTerminalNamesTheSystemsReason) {
  TempDevice device(0666);
  ExpectOneLine(OpenInChild(device.path()), device.path(), {"Inappropriate ioctl for device"});
}

TEST(SerialOpenFailure, DeviceWithoutPermissionNamesTheGroupToJoin) {
  TempDevice device(0);
  // Permissions do not bind root, so as root the open runs as nobody.
  const bool asNobody = geteuid() == 0;
  ChildOutcome child = OpenInChild(device.path(), asNobody);
  if (child.exitCode == 126)
    GTEST_SKIP() << "cannot give up root here";
  ExpectOneLine(child, device.path(), {"Permission denied", "group " + OwningGroup(device.path())});
}

// Another program that opens the port, says so, then waits for one character.
class Holder {
 public:
  explicit Holder(const std::string& device) {
    int ready[2];
    if (pipe(ready) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      PORT* port = OpenCom2(device);
      const char opened = port->status < 0 ? 'n' : 'y';
      if (write(ready[1], &opened, 1) != 1 || opened != 'y')
        _exit(1);
      _exit(ReadCharTimed(port, 10000) == 'z' ? 0 : 2);
    }
    close(ready[1]);
    char opened = 0;
    opened_ = read(ready[0], &opened, 1) == 1 && opened == 'y';
    close(ready[0]);
  }
  ~Holder() { Wait(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool opened() const { return opened_; }
  int Wait() {
    int status = -1;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
      pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

TEST(SerialOpenFailure, PortHeldByAnotherProgramIsInUseAndTheHolderKeepsWorking) {
  PtyPair pty;
  Holder holder(pty.path());
  ASSERT_TRUE(holder.opened());
  ExpectOneLine(OpenInChild(pty.path()), pty.path(), {"in use", "another program"});

  ASSERT_EQ(write(pty.master(), "z", 1), 1);
  EXPECT_EQ(holder.Wait(), 0);
}

}  // namespace
