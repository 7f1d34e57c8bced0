// A port that cannot be opened: a negative status, nothing on standard output
// and two lines on standard error: the device and where its name came from,
// then why and what to do.
#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "lock_files.h"
#include "scratch_dir.h"
#include "pseudo_terminal.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

// A file that stands for a device, removed at the end of the test.
class TempDevice {
 public:
  explicit TempDevice(mode_t mode) : path_(MakeTempFile("quendrix-device")) {
    chmod(path_.c_str(), mode);
  }
  ~TempDevice() { unlink(path_.c_str()); }
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

ProcessEnd OpenInChild(const std::string& device, bool asNobody = false) {
  return RunChild([&] { return OpenCom2(device)->status < 0 ? 0 : 1; }, asNobody);
}

void ExpectCause(const ProcessEnd& child, const std::string& device, const std::string& cause) {
  EXPECT_EQ(child.exitCode, 0) << "the open did not fail";
  EXPECT_EQ(child.out, "");
  EXPECT_EQ(child.err, "quendrix: COM2 is " + device +
                           ", as QUENDRIX_COM2 names it\nquendrix: " + cause + "\n");
}

TEST(SerialOpenFailure, MissingDeviceSaysSoAndWhereToLook) {
  const std::string device = "/nonexistent/quendrix-tty";
  ExpectCause(OpenInChild(device), device,
              device +
                  " does not exist; plug in the adapter's cable, or name its device in "
                  "QUENDRIX_COM2 (ls /dev/serial/by-id)");
}

TEST(SerialOpenFailure, FileThatIsNoTerminalIsNotASerialPort) {
  TempDevice device(0666);
  ExpectCause(OpenInChild(device.path()), device.path(),
              device.path() +
                  " is not a serial port (a regular file); name the adapter's device in "
                  "QUENDRIX_COM2");
}

// A group other than root's that the unprivileged user is not in.
std::string GroupToJoin() {
  for (const char* name : {"dialout", "uucp", "users"}) {
    const struct group* group = getgrnam(name);
    if (group != nullptr && group->gr_gid != 0)
      return name;
  }
  return "";
}

// Permissions do not bind root, and only root can give a device away, so the
// open runs as nobody on a device that root set up.
TEST(SerialOpenFailure, DeviceWithoutPermissionTellsTheWayToIt) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up a device that another user may not open";
  const std::string group = GroupToJoin();
  if (group.empty())
    GTEST_SKIP() << "no group to give the device to";
  const struct {
    const char* name;
    std::string group;  // empty: root's
    mode_t mode;
    std::string way;
  } cases[] = {
      {"OpenToAGroup", group, 0660,
       "it is open to the group " + group + ": sudo usermod -aG " + group +
           " nobody, then log in again"},
      {"RootsAlone", "", 0660,
       "only root may open it: a udev rule can give your user access (see quendrix(1))"},
      {"NoGroupAccess", group, 0600,
       "only root may open it: a udev rule can give your user access (see quendrix(1))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    const struct group* owner = getgrnam(c.group.empty() ? "root" : c.group.c_str());
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(chown(pty.path().c_str(), 0, owner->gr_gid), 0);
    ASSERT_EQ(chmod(pty.path().c_str(), c.mode), 0);
    ProcessEnd child = OpenInChild(pty.path(), true);
    ASSERT_NE(child.exitCode, 126) << "cannot give up root here";
    ExpectCause(child, pty.path(), pty.path() + ": permission denied; " + c.way);
  }
}

// Another program that opens the port, says so with its process id on its
// output, then waits for one character.
Launch Holder(const std::string& device) {
  Launch launch;
  launch.outputLines = true;
  launch.body = [device] {
    PORT* port = OpenCom2(device);
    std::printf("%s %ld\n", port->status < 0 ? "refused" : "opened", static_cast<long>(getpid()));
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
  const std::string opened = holder.ReadLine();
  ASSERT_EQ(opened.rfind("opened ", 0), 0u) << opened;
  const std::string pid = opened.substr(7);
  ExpectCause(OpenInChild(pty.path()), pty.path(),
              pty.path() + " is in use: process " + pid + " holds its lock file " +
                  LockFilePath(pty.path()) + "; ps -p " + pid + " shows which program");

  ASSERT_EQ(write(pty.master(), "z", 1), 1);
  EXPECT_EQ(holder.Wait(10).exitCode, 0);
}

}  // namespace
