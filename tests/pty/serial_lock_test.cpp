// The locks an open port holds as serial programs expect them: a UUCP lock
// file with the holder's process id, gone on every way out, and no other open
// of the device while the port is open.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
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
#include <thread>
#include <unistd.h>

#include "child_process.h"
#include "lock_files.h"
#include "device_state.h"
#include "pseudo_terminal.h"
#include "scratch_dir.h"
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

// What another user can plant under the port's lock name in the
// world-writable lock directory, where root's run looks for a lock file.
struct Planted {
  const char* name;
  std::function<void(const std::string& lockFile, const ScratchDir& dir)> plant;
  const char* cause;  // words of the sentence that tells it
};

void PrintTo(const Planted& planted, std::ostream* out) {
  *out << planted.name;
}

// A writer blocked in its open of the named pipe until a reader opens it.
Launch PipeWriter(const std::string& fifo) {
  Launch launch;
  launch.body = [fifo] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    return fd >= 0 ? 0 : 1;
  };
  return launch;
}

std::string Fifo(const ScratchDir& dir) {
  const std::string fifo = dir.Path("fifo");
  if (access(fifo.c_str(), F_OK) != 0)
    mkfifo(fifo.c_str(), 0666);
  return fifo;
}

void RemovePlanted(const std::string& lockFile) {
  if (unlink(lockFile.c_str()) != 0)
    rmdir(lockFile.c_str());
}

class PlantedLockFile : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedLockFile, HoldsThePortWithACauseAndIsNeitherOpenedNorRemoved) {
  if (!LockDirectoryWritable())
    GTEST_SKIP() << "the lock directory cannot be written here";
  PseudoTerminal pty;
  ScratchDir dir;
  const std::string lockFile = LockFilePath(pty.path());
  RemovePlanted(lockFile);
  GetParam().plant(lockFile, dir);
  ChildProcess writer(PipeWriter(Fifo(dir)));
  // In its open before the port is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  DeviceState state{};
  DeviceClassify(pty.path().c_str(), "", &state);
  char text[DEVICE_STATE_TEXT_SIZE];
  const std::string cause = DeviceStateText(&state, pty.path().c_str(), 2, text, sizeof text);
  PORT* port = OpenCom2(pty.path());
  const bool opened = port->status >= 0;
  if (opened)
    port->Close(port);

  struct stat info {};
  const bool kept = lstat(lockFile.c_str(), &info) == 0;
  ProcessEnd end;
  bool pipeOpened = false;
  for (int waited = 0; waited < 1000 && !pipeOpened; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pipeOpened = writer.Ended(&end);
  }
  // Lets the writer go, whatever happened.
  const int reader = open(Fifo(dir).c_str(), O_RDONLY | O_NONBLOCK);
  writer.Wait(10);
  if (reader >= 0)
    close(reader);
  RemovePlanted(lockFile);

  EXPECT_FALSE(opened) << "the port was taken past " << GetParam().name;
  EXPECT_EQ(state.kind, DEVICE_LOCK_FILE) << cause;
  EXPECT_NE(cause.find(lockFile), std::string::npos) << cause;
  EXPECT_NE(cause.find(GetParam().cause), std::string::npos) << cause;
  EXPECT_TRUE(kept) << "the lock file was removed";
  EXPECT_FALSE(pipeOpened) << "the named pipe was opened";
}

std::string Padded(const std::string& text) {
  return text + std::string(21, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Planted, PlantedLockFile,
    ::testing::Values(Planted{"LinkToANamedPipe",
                              [](const std::string& lockFile, const ScratchDir& dir) {
                                ASSERT_EQ(symlink(Fifo(dir).c_str(), lockFile.c_str()), 0);
                              },
                              "is a symbolic link, not a regular file"},
                      Planted{"NamedPipe",
                              [](const std::string& lockFile, const ScratchDir&) {
                                ASSERT_EQ(mkfifo(lockFile.c_str(), 0666), 0);
                              },
                              "is a named pipe, not a regular file"},
                      Planted{"Directory",
                              [](const std::string& lockFile, const ScratchDir&) {
                                ASSERT_EQ(mkdir(lockFile.c_str(), 0755), 0);
                              },
                              "is a directory, not a regular file"},
                      // Process 1 lives as long as the system.
                      Planted{"LivePidWithNulPadding",
                              [](const std::string& lockFile, const ScratchDir&) {
                                std::ofstream(lockFile) << Padded(LockFileText(1));
                              },
                              "process 1 holds its lock file"},
                      Planted{"LivePidWithoutBlanks",
                              [](const std::string& lockFile, const ScratchDir&) {
                                std::ofstream(lockFile) << "1\n";
                              },
                              "process 1 holds its lock file"},
                      Planted{"LiveBinaryPid",
                              [](const std::string& lockFile, const ScratchDir&) {
                                const int pid = 1;
                                std::ofstream(lockFile).write(reinterpret_cast<const char*>(&pid),
                                                              sizeof pid);
                              },
                              "process 1 holds its lock file"}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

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
