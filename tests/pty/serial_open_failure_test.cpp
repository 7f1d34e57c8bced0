// A port that cannot be opened: a negative status, nothing on standard output
// and one line on standard error that says why and what to do.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "child_process.h"
#include "scratch_dir.h"
#include "pseudo_terminal.h"
#include "same_settings.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

// A file that stands for a device, removed at the end of the test. It lies
// in the temporary directory itself, where an unprivileged user can look.
class TempDevice {
 public:
  explicit TempDevice(mode_t mode) : path_(TempPath("quendrix-device-XXXXXX")) {
    const int fd = mkstemp(path_.data());
    if (fd >= 0)
      close(fd);
    chmod(path_.c_str(), mode);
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

ProcessEnd OpenInChild(const std::string& device, bool asNobody = false) {
  return RunChild([&] { return OpenCom2(device)->status < 0 ? 0 : 1; }, asNobody);
}

void ExpectOneLine(const ProcessEnd& child, const std::string& device,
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
  ProcessEnd child = OpenInChild(device.path(), asNobody);
  if (child.exitCode == 126)
    GTEST_SKIP() << "cannot give up root here";
  ExpectOneLine(child, device.path(), {"Permission denied", "group " + OwningGroup(device.path())});
}

// Another program that opens the port, says so on its output, then waits for
// one character.
Launch Holder(const std::string& device) {
  Launch launch;
  launch.outputLines = true;
  launch.body = [device] {
    PORT* port = OpenCom2(device);
    std::printf("%s\n", port->status < 0 ? "refused" : "opened");
    std::fflush(stdout);
    if (port->status < 0)
      return 1;
    return ReadCharTimed(port, 10000) == 'z' ? 0 : 2;
  };
  return launch;
}

TEST(SerialOpenFailure, PortHeldByAnotherProgramIsInUseAndTheHolderKeepsWorking) {
  PseudoTerminal pty;
  ChildProcess holder(Holder(pty.path()));
  ASSERT_EQ(holder.ReadLine(), "opened");
  ExpectOneLine(OpenInChild(pty.path()), pty.path(), {"in use", "another program"});

  ASSERT_EQ(write(pty.master(), "z", 1), 1);
  EXPECT_EQ(holder.Wait(10).exitCode, 0);
}

}  // namespace
