// The locks an open port holds as serial programs expect them: a UUCP lock
// file with the holder's process id, gone on every way out, and no other open
// of the device while the port is open.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "lock_files.h"
#include "pseudo_terminal.h"
#include "serial.h"
#include "second_user.h"
#include "serial_test_port.h"

namespace {

bool LockDirectoryWritable() {
  return access("/var/lock/", W_OK | X_OK) == 0;
}

std::string Contents(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A program that opens the port, tells its process id, and waits for one
// character, after which it closes the port and ends.
Launch Holder(const std::string& device) {
  Launch launch;
  launch.outputLines = true;
  launch.body = [device] {
    PORT* port = OpenCom2(device);
    std::printf("%ld\n", port->status < 0 ? 0L : static_cast<long>(getpid()));
    std::fflush(stdout);
    if (port->status < 0)
      return 1;
    const int16_t c = ReadCharTimed(port, 10000);
    port->Close(port);
    return c == 'z' ? 0 : 2;
  };
  return launch;
}

struct WayOut {
  const char* name;
  int signal;  // 0: the program closes the port and ends
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class LockFile : public ::testing::TestWithParam<WayOut> {};

TEST_P(LockFile, HoldsTheProcessIdWhileOpenAndIsGoneAfterwards) {
  if (!LockDirectoryWritable())
    GTEST_SKIP() << "the lock directory cannot be written here";
  PseudoTerminal pty;
  const std::string lockFile = LockFilePath(pty.path());
  ChildProcess holder(Holder(pty.path()));
  const long pid = std::stol(holder.ReadLine());
  ASSERT_NE(pid, 0);

  EXPECT_EQ(Contents(lockFile), LockFileText(pid));
  struct stat info {};
  ASSERT_EQ(stat(lockFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  if (GetParam().signal == 0)
    ASSERT_EQ(write(pty.master(), "z", 1), 1);
  else
    holder.Signal(GetParam().signal);
  holder.Wait(10);
  EXPECT_NE(access(lockFile.c_str(), F_OK), 0) << lockFile << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LockFile,
                         ::testing::Values(WayOut{"Close", 0}, WayOut{"Terminated", SIGTERM},
                                           WayOut{"HungUp", SIGHUP}, WayOut{"Quit", SIGQUIT}),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                           return std::string(info.param.name);
                         });

// A lock file found at the open, in either form that serial programs write:
// one of a process that is gone is replaced, one of a live process refuses
// the port, also when that process is another user's, whom this one may not
// signal.
struct FoundLock {
  const char* name;
  std::string contents;
  bool secondUser;  // the port is opened by the second user, the lock's process is root's
  bool opens;
};

void PrintTo(const FoundLock& row, std::ostream* out) {
  *out << row.name;
}

class LockFileFound : public ::testing::TestWithParam<FoundLock> {};

TEST_P(LockFileFound, IsReplacedWhenStaleAndRefusesThePortWhenLive) {
  const FoundLock& row = GetParam();
  if (!LockDirectoryWritable())
    GTEST_SKIP() << "the lock directory cannot be written here";
  std::optional<User> user;
  if (row.secondUser) {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to run the open as another user";
    user = SecondUser();
    if (!user)
      GTEST_SKIP() << "no user " << kSecondUser << " here, and useradd could not create one";
  }
  PseudoTerminal pty;
  ASSERT_EQ(chmod(pty.path().c_str(), 0666), 0);
  const std::string lockFile = LockFilePath(pty.path());
  std::ofstream(lockFile) << row.contents;
  Launch launch = Holder(pty.path());
  if (user) {
    const std::function<int()> open = launch.body;
    launch.body = [open, user] { return BecomeUser(*user) ? open() : 126; };
  }
  ChildProcess holder(launch);
  const std::string told = holder.ReadLine();
  ASSERT_FALSE(told.empty()) << "the holder ended before it tried the port";
  const long pid = std::stol(told);
  if (row.opens) {
    ASSERT_NE(pid, 0) << "a stale lock file refused the port";
    EXPECT_EQ(Contents(lockFile), LockFileText(pid));
    ASSERT_EQ(write(pty.master(), "z", 1), 1);
    EXPECT_EQ(holder.Wait(10).exitCode, 0);
  } else {
    EXPECT_EQ(pid, 0) << "the port was opened past a live lock";
    EXPECT_EQ(holder.Wait(10).exitCode, 1);
    EXPECT_EQ(Contents(lockFile), row.contents) << "the live lock file was touched";
  }
  unlink(lockFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Contents, LockFileFound,
    ::testing::Values(FoundLock{"GoneAsText", LockFileText(UnusedProcessNumber()), false, true},
                      FoundLock{"GoneAsBinary", LockFileBinary(UnusedProcessNumber()), false, true},
                      FoundLock{"LiveAsText", LockFileText(getpid()), false, false},
                      FoundLock{"LiveAsBinary", LockFileBinary(getpid()), false, false},
                      FoundLock{"LiveOfAnotherUser", LockFileText(getpid()), true, false}),
    [](const ::testing::TestParamInfo<FoundLock>& info) { return std::string(info.param.name); });

// An open by another user's program, as a terminal program or a cat would
// make it: permissions allow it, so only the lock on the device refuses it.
int OtherOpen(const std::string& device) {
  return RunChild(
             [&] {
               const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
               if (fd >= 0)
                 return 0;
               return errno == EBUSY ? 1 : 2;
             },
             geteuid() == 0)
      .exitCode;
}

TEST(OpenPort, KeepsOtherOpensOutUntilItIsClosed) {
  PseudoTerminal pty;
  ASSERT_EQ(chmod(pty.path().c_str(), 0666), 0);
  {
    TestPort port(pty);
    ASSERT_GE(port.get()->status, 0);
    EXPECT_EQ(OtherOpen(pty.path()), 1) << "another open was let in";
  }
  EXPECT_EQ(OtherOpen(pty.path()), 0) << "the device stayed closed to others after the close";
}

}  // namespace
