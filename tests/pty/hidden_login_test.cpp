// A terminal of another user's session that a process of root's has for its
// controlling terminal (a shell after sudo), looked at by that user where
// /proc hides the processes of others (hidepid=2, in a mount namespace of the
// test's own): set up as a login's terminal, it is one; otherwise it is
// free, with the word that it could not be checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <ostream>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "child_process.h"
#include "device_state.h"
#include "pseudo_terminal.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kNoNamespace = 77;

struct Terminal {
  const char* name;
  mode_t mode;
  DeviceKind kind;
  const char* words;
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

// A session of its own whose controlling terminal the device is.
Launch LoginOn(const std::string& device) {
  Launch launch;
  launch.outputLines = true;
  launch.body = [device] {
    setsid();
    const int fd = open(device.c_str(), O_RDWR);
    const bool controlling = fd >= 0 && ioctl(fd, TIOCSCTTY, 0) == 0;
    std::printf("%s\n", controlling ? "ready" : "failed");
    std::fflush(stdout);
    pause();
    return 0;
  };
  return launch;
}

// The finding of the device for nobody, with /proc mounted hidepid=2.
ProcessEnd ClassifiedWithProcessesHidden(const std::string& device) {
  return RunChild([device] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
      return kNoNamespace;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      return kNoNamespace;
    DeviceState state{};
    DeviceClassify(device.c_str(), "", &state);
    char text[DEVICE_STATE_TEXT_SIZE];
    std::printf("%d %s", state.kind, DeviceStateText(&state, device.c_str(), 2, text, sizeof text));
    std::fflush(stdout);
    return 0;
  });
}

class HiddenLogin : public ::testing::TestWithParam<Terminal> {};

TEST_P(HiddenLogin, IsToldByTheTerminalsGroupAndMode) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a mount namespace needs root";
  const struct group* tty = getgrnam("tty");
  ASSERT_NE(tty, nullptr);
  PseudoTerminal pty;
  ASSERT_EQ(chown(pty.path().c_str(), kNobody, tty->gr_gid), 0);
  ASSERT_EQ(chmod(pty.path().c_str(), GetParam().mode), 0);
  ChildProcess login(LoginOn(pty.path()));
  ASSERT_EQ(login.ReadLine(), "ready");

  const ProcessEnd end = ClassifiedWithProcessesHidden(pty.path());
  if (end.exitCode == kNoNamespace)
    GTEST_SKIP() << "no mount namespace with a /proc of its own here";
  ASSERT_EQ(end.exitCode, 0) << end.err;
  EXPECT_EQ(end.out.substr(0, end.out.find(' ')), std::to_string(GetParam().kind)) << end.out;
  EXPECT_NE(end.out.find(GetParam().words), std::string::npos) << end.out;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, HiddenLogin,
    ::testing::Values(Terminal{"SetUpAsALogins", 0620, DEVICE_LOGIN,
                               "its group is tty and its mode 0620"},
                      Terminal{"OfAnotherMode", 0600, DEVICE_USABLE,
                               "may be a login's terminal: the processes of other users are "
                               "hidden here (/proc is mounted with hidepid), so that could not "
                               "be checked"}),
    [](const ::testing::TestParamInfo<Terminal>& info) { return std::string(info.param.name); });

}  // namespace
