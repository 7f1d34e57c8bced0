// The causes the real program tells on standard error, each on a line of its
// own right after the numbered message that reports the failure, while
// standard output stays exactly as it always was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"
#include "lock_files.h"
#include "pseudo_terminal.h"
#include "second_user.h"
#include "terminal_session.h"

namespace {

const std::string kNotResponding =
    "\nThe terminal adapter at COM2 is not responding.\n"
    "Check that it is powered on and connected to COM2.\n\n"
    "If you are retrying a previous Quendrix attempt, please\n"
    "cycle the terminal adapter power off and then on.\n";
const std::string kTooManyRetries =
    "There were too many error retries during Quendrix.\n"
    "Quendrix was unsuccessful.  Please try again.\n";
const std::string kNotAccepted =
    "The terminal adapter did not accept the Quendrix file.\n"
    "Verify you are using the correct Quendrix file and try again.\n"
    "Quendrix was unsuccessful.\n";
const std::string kCompleted = "Quendrix successfully completed.\n";

constexpr char kModemManagerLine[] =
    "quendrix: ModemManager is running and may be probing the port; a udev rule with "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\" keeps it away (see quendrix(1))\n";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// Without the line a modem manager of the system's own would add.
std::string WithoutModemManager(std::string out) {
  const size_t at = out.find(kModemManagerLine);
  if (at != std::string::npos)
    out.erase(at, sizeof kModemManagerLine - 1);
  return out;
}

std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

class Causes : public EndToEndTest {
 protected:
  // Standard output up to the message of a port that does not answer.
  std::string Opening(const std::string& file) const {
    return "QUENDRIX 1.3\n\nQuendrix file (" + file +
           "):\n  QX-ISDN TA\n  3D\n\nReading terminal adapter parameters...";
  }
  static std::string Named(const std::string& device) {
    return "quendrix: COM2 is " + device + ", as QUENDRIX_COM2 names it";
  }
  // The update file where an unprivileged user may read and write it.
  std::string SharedFile() const {
    chmod(dir_.Root().c_str(), 0755);
    return dir_.Write("SHARED.QX", contents_, 0666);
  }
  // The program as a user other than the test's own runs it: a copy in the
  // scratch directory, since the checkout, and the program built in it, may
  // live where only their owner can enter.
  Launch Shared(const std::vector<std::string>& args) const {
    return ReachableByAll(Quendrix(args));
  }
  // The launch with its program copied into the scratch directory.
  Launch ReachableByAll(Launch launch) const {
    chmod(dir_.Root().c_str(), 0755);
    const std::string& binary = launch.argv.front();
    const std::string program = dir_.Path(std::filesystem::path(binary).filename().string());
    std::error_code error;
    std::filesystem::copy_file(binary, program, std::filesystem::copy_options::overwrite_existing,
                               error);
    EXPECT_FALSE(error) << "cannot copy the program: " << error.message();
    chmod(program.c_str(), 0755);
    launch.argv.front() = program;
    return launch;
  }

  // A port that does not open: standard output is the message and nothing
  // else; standard error is the device and the cause, which come after the
  // message when both streams go to one place.
  void ExpectPortCause(Launch launch, const std::string& file, const std::string& cause) {
    const std::string device = launch.env.front().second;
    const std::string out = Opening(file) + kNotResponding;
    ProcessEnd apart = RunProcess(launch);
    if (apart.exitCode == 125 || apart.exitCode == 126)
      GTEST_SKIP() << "the system gives the test no namespace or user to run it in";
    EXPECT_EQ(apart.exitCode, 1);
    EXPECT_EQ(apart.out, out + "\n");
    EXPECT_EQ(apart.err, Lines({Named(device), "quendrix: " + cause}));
    launch.errorsToOutput = true;
    EXPECT_EQ(RunProcess(launch).out, out + Lines({Named(device), "quendrix: " + cause}) + "\n");
  }
};

TEST_F(Causes, APathThatIsNoUsableSerialPort) {
  const std::string regular = dir_.Write("not-a-port", "");
  PtyOptions locked;
  locked.lockedSlave = true;
  const PseudoTerminal withoutHardware(locked);
  const std::string nameIt = "; name the adapter's device in QUENDRIX_COM2";
  const struct {
    const char* name;
    std::string device;
    std::string cause;
  } cases[] = {
      {"Missing", dir_.Path("no-such-device"),
       " does not exist; plug in the adapter's cable, or name its device in QUENDRIX_COM2 (ls "
       "/dev/serial/by-id)"},
      {"RegularFile", regular, " is not a serial port (a regular file)" + nameIt},
      {"Directory", dir_.Root(), " is not a serial port (a directory)" + nameIt},
      {"Null", "/dev/null", " is not a serial port (a character device)" + nameIt},
      {"NoHardware", withoutHardware.path(),
       " has no serial port behind it" + nameIt + " (ls /dev/serial/by-id)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = c.device;
    ExpectPortCause(Quendrix({file_}), file_, c.device + c.cause);
  }
}

// Opening some devices does something of its own (a tape rewinds), so a path
// that is no character device is never opened. A FIFO shows an open: it lets
// a reader that waits for a writer go on.
TEST_F(Causes, APathOfAnotherKindIsNotOpened) {
  const std::string fifo = dir_.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  Launch reader;
  reader.body = [fifo] { return open(fifo.c_str(), O_RDONLY) >= 0 ? 0 : 1; };
  ChildProcess waiting(reader);
  device_ = fifo;
  ExpectPortCause(Quendrix({file_}), file_,
                  fifo +
                      " is not a serial port (a named pipe); name the adapter's device in "
                      "QUENDRIX_COM2");
  ProcessEnd end;
  EXPECT_FALSE(waiting.Ended(&end)) << "the program opened the FIFO";
  const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(writer, 0);
  close(writer);
  EXPECT_EQ(waiting.Wait(10).exitCode, 0);
}

// The group's id; the databases keep one entry at a time.
std::optional<gid_t> GroupId(const char* name) {
  const struct group* group = getgrnam(name);
  if (group == nullptr)
    return std::nullopt;
  return group->gr_gid;
}

// Permissions do not bind root, so the program runs as the second user on a
// device that root set up for the case.
TEST_F(Causes, PermissionDeniedTellsTheWayToTheDevice) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to set up a device that another user may not open";
  const std::optional<User> user = SecondUser();
  if (!user)
    GTEST_SKIP() << "no user " << kSecondUser << " here, and useradd could not create one";
  const std::optional<gid_t> dialout = GroupId("dialout");
  const std::optional<gid_t> serial = GroupId(kSerialGroup);
  if (!dialout || !serial)
    GTEST_SKIP() << "no group dialout or " << kSerialGroup << " here";
  const std::string udev =
      "only root may open it: a udev rule can give your user access (see quendrix(1))";
  const struct {
    const char* name;
    gid_t group;
    mode_t mode;
    bool loginGroups;
    std::string way;
  } cases[] = {
      {"OpenToAGroup", *dialout, 0660, true,
       "it is open to the group dialout: sudo usermod -aG dialout qxsecond, then log in again"},
      {"RootsGroup", 0, 0660, true, udev},
      {"NoGroupAccess", *dialout, 0600, true, udev},
      {"JoinedAfterTheSessionBegan", *serial, 0660, false,
       "qxsecond is in the group qxserial, but this session started before: log in again"},
  };
  const std::string file = SharedFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    ASSERT_EQ(chown(pty.path().c_str(), 0, c.group), 0);
    ASSERT_EQ(chmod(pty.path().c_str(), c.mode), 0);
    device_ = pty.path();
    ExpectPortCause(AsSecondUser(Shared({file}), *user, c.loginGroups), file,
                    pty.path() + ": permission denied; " + c.way);
  }
}

// Root may write any file, so the read-only file is refused for root and for
// the user who owns it alike.
TEST_F(Causes, AReadOnlyFileIsRefusedWithTheWayToMakeItWritable) {
  const std::optional<User> user = geteuid() == 0 ? SecondUser() : std::nullopt;
  const std::string file = SharedFile();
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  if (user) {
    ASSERT_EQ(chown(file.c_str(), user->uid, user->gid), 0);
  }
  std::vector<Launch> launches = {Quendrix({file})};
  if (user)
    launches.push_back(AsSecondUser(Shared({file}), *user, true));
  for (const Launch& launch : launches) {
    SCOPED_TRACE(launch.argv.front());
    ProcessEnd run = RunProcess(launch);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "QUENDRIX 1.3\n\n" + file + ":  File is inaccessible.\n\n");
    EXPECT_EQ(run.err,
              "quendrix: " + file + ": read-only; the update needs a writable file (chmod u+w)\n");
  }
}

// The test holds the device in each way another program can. The kernel
// lets root past an exclusive hold, so as root the program runs as nobody.
TEST_F(Causes, ADeviceThatAnotherProcessHoldsIsInUse) {
  const struct {
    const char* name;
    bool (*hold)(int fd);
    std::string how;
  } cases[] = {
      {"Flock", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; },
       "another process holds its lock"},
      {"Exclusive", [](int fd) { return ioctl(fd, TIOCEXCL) == 0; },
       "another process has it open for itself alone"},
  };
  const bool asNobody = geteuid() == 0;
  const std::string file = asNobody ? SharedFile() : file_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    ASSERT_EQ(chmod(pty.path().c_str(), 0666), 0);
    ASSERT_TRUE(c.hold(pty.slave()));
    device_ = pty.path();
    Launch launch = asNobody ? Shared({file}) : Quendrix({file});
    launch.asNobody = asNobody;
    ExpectPortCause(
        launch, file,
        pty.path() + " is in use: " + c.how + "; fuser -v " + pty.path() + " shows which");
  }
}

bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A mount namespace of the process's own: as root directly, otherwise in a
// user namespace of its own where the system allows one.
bool OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0)
    return true;
  const std::string uid = std::to_string(geteuid());
  const std::string gid = std::to_string(getegid());
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", uid + " " + uid + " 1") &&
         WriteText("/proc/self/gid_map", gid + " " + gid + " 1");
}

// The program with directory in place of the system's /var/lock, which stays
// as it is, and which not even root can write to when readOnly; status 125
// when the system gives the test no namespace.
Launch WithLockDirectory(Launch launch, const std::string& directory, bool readOnly = false) {
  const std::vector<std::string> argv = launch.argv;
  launch.argv.clear();
  launch.body = [argv, directory, readOnly] {
    if (!OwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(directory.c_str(), "/var/lock", nullptr, MS_BIND, nullptr) != 0)
      return 125;
    if (readOnly &&
        mount(nullptr, "/var/lock", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      return 125;
    return ExecProgram(argv);
  };
  return launch;
}

// The program with file in place of the system's list of active consoles;
// status 125 when the system gives the test no namespace.
Launch WithConsoleList(Launch launch, const std::string& file) {
  const std::vector<std::string> argv = launch.argv;
  launch.argv.clear();
  launch.body = [argv, file] {
    if (!OwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(file.c_str(), "/sys/class/tty/console/active", nullptr, MS_BIND, nullptr) != 0)
      return 125;
    return ExecProgram(argv);
  };
  return launch;
}

TEST_F(Causes, ALockFileOfALiveProcessMeansInUse) {
  ASSERT_EQ(mkdir(dir_.Path("lock").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string contents;
  } cases[] = {
      {"Text", LockFileText(getpid())},
      {"Binary", LockFileBinary(getpid())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PseudoTerminal pty;
    device_ = pty.path();
    const std::string lockFile = "/var/lock/" + LockFileName(pty.path());
    dir_.Write("lock/" + LockFileName(pty.path()), c.contents);
    const std::string pid = std::to_string(getpid());
    ExpectPortCause(WithLockDirectory(Quendrix({file_}), dir_.Path("lock")), file_,
                    pty.path() + " is in use: process " + pid + " holds its lock file " + lockFile +
                        "; ps -p " + pid + " shows which program");
  }
}

TEST_F(Causes, ALockFileOfAProcessThatHasEndedIsIgnored) {
  StartAdapter();
  ASSERT_EQ(mkdir(dir_.Path("lock").c_str(), 0755), 0);
  dir_.Write("lock/" + LockFileName(device_), LockFileText(UnusedProcessNumber()));
  ProcessEnd run = RunProcess(WithLockDirectory(Quendrix({file_}), dir_.Path("lock")), 120);
  if (run.exitCode == 125)
    GTEST_SKIP() << "the system gives the test no namespace";
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(kCompleted), std::string::npos) << run.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// The update holds the port by its other locks alone, without a word.
TEST_F(Causes, ALockDirectoryThatCannotBeWrittenLeavesTheOtherLocks) {
  StartAdapter();
  ASSERT_EQ(mkdir(dir_.Path("lock").c_str(), 0755), 0);
  ProcessEnd run = RunProcess(WithLockDirectory(Quendrix({file_}), dir_.Path("lock"), true), 120);
  if (run.exitCode == 125)
    GTEST_SKIP() << "the system gives the test no namespace";
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(kCompleted), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("lock"), std::string::npos) << run.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

TEST_F(Causes, SettingsThatCannotBeUsedAreRefusedBeforeAnythingOpens) {
  const struct {
    const char* name;
    std::string variable;
    std::string value;
    std::string err;
  } cases[] = {
      {"EmptyPort", "QUENDRIX_COM2", "",
       "quendrix: QUENDRIX_COM2 is empty; name the adapter's device in it, or unset it for the "
       "default\n"},
      {"LongPassword", "QUENDRIX_PASSWORD", std::string(78, 'p'),
       "quendrix: QUENDRIX_PASSWORD is refused: at most 77 printable ASCII characters, no single "
       "quote\n"},
      {"QuoteInPassword", "QUENDRIX_PASSWORD", "it's",
       "quendrix: QUENDRIX_PASSWORD is refused: at most 77 printable ASCII characters, no single "
       "quote\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = dir_.Path("no-such-device");
    Launch launch = Quendrix({file_});
    launch.env.push_back({c.variable, c.value});
    ProcessEnd run = RunProcess(launch);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "QUENDRIX 1.3\n\n\n");
    EXPECT_EQ(run.err, c.err);
  }
}

// Against the emulator: the message that ends the run, and the causes that
// follow it. DEVICE stands for the emulator's device, BYTES for the size of
// the update file.
struct AdapterCase {
  const char* name;
  std::vector<std::string> flags;
  int status;
  std::string message;
  std::vector<std::string> causes;
};

void PrintTo(const AdapterCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string kMayWait =
    "quendrix: the adapter may wait in download mode for a file: run quendrix again";

const std::string kDelivered =
    "quendrix: the image was sent whole and acknowledged (BYTES bytes); then the adapter ";

const AdapterCase kAdapterCases[] = {
    {"Silent",
     {"--fault", "silent"},
     1,
     kNotResponding,
     {"quendrix: COM2 is DEVICE, as QUENDRIX_COM2 names it",
      "quendrix: nothing came back on DEVICE since it was opened"}},
    {"AnsweredThenStopped",
     {"--fault", "identify-silent"},
     1,
     kNotResponding,
     {"quendrix: COM2 is DEVICE, as QUENDRIX_COM2 names it",
      "quendrix: the adapter on DEVICE answered at first, then stopped answering"}},
    {"IdentificationRefused",
     {"--fault", "identify-error"},
     1,
     "The terminal adapter did not respond with a proper version identifier.\n"
     "Check that the terminal adapter is properly installed.\n",
     {"quendrix: the adapter answered ERROR to its identification, not its product and "
      "revision; it is unchanged; check that it is the terminal adapter the file is for"}},
    {"StartRefused",
     {"--fault", "start-refused"},
     1,
     "The terminal adapter has rejected the Quendrix request.\n",
     {"quendrix: the adapter answered ERROR to the start of the download; it is unchanged; a "
      "password other than its own may have been sent (QUENDRIX_PASSWORD)"}},
    {"NeverAsksForTheFile",
     {"--fault", "never-sends-g"},
     5,
     "The terminal adapter is not ready to Quendrix.\n"
     "Quendrix was unsuccessful.  Please try again.\n",
     {"quendrix: the adapter agreed to download, then never asked for the file; it may wait in "
      "download mode: run quendrix again, or cycle its power",
      kMayWait}},
    {"ReceiverCancels",
     {"--fault", "can-after-block=2"},
     5,
     kTooManyRetries,
     {"quendrix: the transfer failed: cancelled by the receiver", kMayWait}},
    {"ImageRejected",
     {"--fault", "reject-image"},
     1,
     kNotAccepted,
     {kDelivered + "refused it and answers its commands: it is unchanged, in command mode"}},
    {"NewFirmwareRuns",
     {},
     0,
     kCompleted,
     {"quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3D\""}},
    {"OldFirmwareStillRuns",
     {"--revision-after", "3C"},
     6,
     kCompleted,
     {"quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3C\"",
      "quendrix: warning: the adapter reports revision \"3C\", but the file's VERSION is \"3D\"; "
      "the new firmware may not be running"}},
};

class AdapterCauses : public Causes, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(AdapterCauses, FollowTheMessageThatEndsTheRun) {
  const AdapterCase& c = GetParam();
  StartAdapter(c.flags);
  Launch launch = Quendrix({"/c2", file_});
  launch.errorsToOutput = true;
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, c.status) << run.out;
  const std::string causes = Replaced(Lines(c.causes), "DEVICE", device_);
  const std::string end =
      c.message + Replaced(causes, "BYTES", std::to_string(contents_.size())) + "\n";
  const std::string out = WithoutProgressLines(WithoutModemManager(run.out));
  ASSERT_GE(out.size(), end.size()) << out;
  EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
  if (c.message == kNotResponding) {
    EXPECT_EQ(out, Opening(file_) + end);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, AdapterCauses, ::testing::ValuesIn(kAdapterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A process of that name stands for the system's modem manager.
TEST_F(Causes, AModemManagerIsNamedAsWhatMayTakeTheAnswers) {
  Launch modemManager;
  modemManager.outputLines = true;
  modemManager.body = []() -> int {
    prctl(PR_SET_NAME, "ModemManager");
    std::printf("running\n");
    std::fflush(stdout);
    for (;;)
      pause();
  };
  ChildProcess running(modemManager);
  ASSERT_EQ(running.ReadLine(), "running");
  StartAdapter({"--fault", "silent"});
  ProcessEnd run = RunProcess(Quendrix({"/c2", file_}), 120);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, Opening(file_) + kNotResponding + "\n");
  EXPECT_EQ(WithoutProgressLines(run.err),
            Lines({Named(device_),
                   "quendrix: nothing came back on " + device_ + " since it was opened"}) +
                kModemManagerLine);
}

}  // namespace

class DeviceStates;

// How a row runs both programs on its device.
struct Way {
  std::optional<User> user;  // as this user
  bool loginGroups = true;   // with the groups a login gives it
  bool asNobody = false;
  bool lockDirectory = false;  // the program's /var/lock is the root's
  bool consoleList = false;    // the program's list of active consoles is the root's
  std::string skip;            // why the system cannot set the row up
};

struct DeviceStateCase {
  const char* name;
  // Puts device_ in the state.
  Way (*arrange)(DeviceStates* test);
  // DEVICE stands for the device, PID for the test's process, LOCK for the
  // name of the lock file, LOGIN for the process whose terminal it is.
  std::string cause;
};

void PrintTo(const DeviceStateCase& c, std::ostream* out) {
  *out << c.name;
}

// The companion's state of a device and the program's cause for it, each
// device set up in one state that another program or the system can leave
// it in. The companion looks in a system root of the scratch directory, so
// it names a lock file there where the program, with that directory as its
// /var/lock, names it in /var/lock.
class DeviceStates : public Causes, public ::testing::WithParamInterface<DeviceStateCase> {
 public:
  // What the rows set up.
  using Causes::device_;
  using Causes::dir_;
  using Causes::StartAdapter;

  // A pseudo-terminal as a device that root gives to group with mode, for
  // the second user.
  Way Guarded(const char* group, mode_t mode, bool loginGroups) {
    Way way;
    if (geteuid() != 0) {
      way.skip = "needs root to set up a device that another user may not open";
      return way;
    }
    way.user = SecondUser();
    const std::optional<gid_t> gid = GroupId(group);
    if (!way.user || !gid) {
      way.skip = std::string("no user ") + kSecondUser + " or group " + group +
                 " here, and useradd could not create them";
      return way;
    }
    way.loginGroups = loginGroups;
    pty_.emplace();
    EXPECT_EQ(chown(pty_->path().c_str(), 0, *gid), 0);
    EXPECT_EQ(chmod(pty_->path().c_str(), mode), 0);
    device_ = pty_->path();
    return way;
  }

  // A program on a terminal of its own that tells its process id, as a
  // login's shell or a getty runs on it.
  Way Login() {
    login_.emplace(std::vector<std::string>{"/bin/sh", "-c", "echo $$; exec sleep 120"});
    const std::string said = login_->ReadUntil("\n");
    loginPid_ = said.substr(0, said.find_first_of("\r\n"));
    device_ = login_->device();
    return Way{};
  }

  // The system's console, as the list of active consoles under the root
  // names it, and as the program finds it in a list bound in place of the
  // system's.
  Way Console() {
    pty_.emplace();
    device_ = pty_->path();
    const std::string name = device_.substr(std::string("/dev/").size());
    EXPECT_EQ(
        system(("mkdir -p " + root_ + "/sys/class/tty/console " + root_ + "/dev/pts").c_str()), 0);
    dir_.Write("system/sys/class/tty/console/active", "tty0 " + name + "\n");
    EXPECT_EQ(symlink(device_.c_str(), (root_ + "/dev/" + name).c_str()), 0);
    Way way;
    way.consoleList = true;
    return way;
  }

  std::optional<PseudoTerminal> pty_;
  std::optional<PseudoTerminal> locked_;
  std::optional<TerminalSession> login_;
  std::string loginPid_;
  const std::string root_ = dir_.Path("system");

 protected:
  Launch AsTheRowSays(const Way& way, Launch launch) const {
    if (way.asNobody || way.user)
      launch = ReachableByAll(launch);
    launch.asNobody = way.asNobody;
    return way.user ? AsSecondUser(launch, *way.user, way.loginGroups) : launch;
  }

  Launch Program(const Way& way, const std::string& file) const {
    const Launch launch = AsTheRowSays(way, Quendrix({file}));
    if (way.consoleList)
      return WithConsoleList(launch, root_ + "/sys/class/tty/console/active");
    return way.lockDirectory ? WithLockDirectory(launch, root_ + "/var/lock") : launch;
  }

  // The state line of COM2, which names no device under the root.
  std::string CompanionState(const Way& way) const {
    Launch launch;
    launch.argv = {QX_QXINFO_BIN, "ports", "--root", root_};
    launch.env = {{"QUENDRIX_COM1", ""},
                  {"QUENDRIX_COM2", device_},
                  {"QUENDRIX_COM3", ""},
                  {"QUENDRIX_COM4", ""}};
    ProcessEnd run = RunProcess(AsTheRowSays(way, launch));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string label = "  COM2  " + device_ + " (set by QUENDRIX_COM2)\n    state     ";
    const size_t at = run.out.find(label);
    if (at == std::string::npos) {
      ADD_FAILURE() << run.out;
      return "";
    }
    const size_t start = at + label.size();
    return run.out.substr(start, run.out.find('\n', start) - start);
  }
};

const DeviceStateCase kDeviceStates[] = {
    {"Missing",
     [](DeviceStates* test) {
       test->device_ = test->dir_.Path("no-such-device");
       return Way{};
     },
     "DEVICE does not exist; plug in the adapter's cable, or name its device in QUENDRIX_COM2 (ls "
     "/dev/serial/by-id)"},
    {"RegularFile",
     [](DeviceStates* test) {
       test->device_ = test->dir_.Write("not-a-port", "");
       return Way{};
     },
     "DEVICE is not a serial port (a regular file); name the adapter's device in QUENDRIX_COM2"},
    {"Directory",
     [](DeviceStates* test) {
       test->device_ = test->dir_.Root();
       return Way{};
     },
     "DEVICE is not a serial port (a directory); name the adapter's device in QUENDRIX_COM2"},
    {"Null",
     [](DeviceStates* test) {
       test->device_ = "/dev/null";
       return Way{};
     },
     "DEVICE is not a serial port (a character device); name the adapter's device in "
     "QUENDRIX_COM2"},
    {"NoHardware",
     [](DeviceStates* test) {
       PtyOptions options;
       options.lockedSlave = true;
       test->locked_.emplace(options);
       test->device_ = test->locked_->path();
       return Way{};
     },
     "DEVICE has no serial port behind it; name the adapter's device in QUENDRIX_COM2 (ls "
     "/dev/serial/by-id)"},
    {"PermissionOpenToAGroup",
     [](DeviceStates* test) { return test->Guarded("dialout", 0660, true); },
     "DEVICE: permission denied; it is open to the group dialout: sudo usermod -aG dialout "
     "qxsecond, then log in again"},
    {"PermissionJoinedAfterTheSessionBegan",
     [](DeviceStates* test) { return test->Guarded(kSerialGroup, 0660, false); },
     "DEVICE: permission denied; qxsecond is in the group qxserial, but this session started "
     "before: log in again"},
    {"PermissionRootOnly", [](DeviceStates* test) { return test->Guarded("dialout", 0600, true); },
     "DEVICE: permission denied; only root may open it: a udev rule can give your user access "
     "(see quendrix(1))"},
    {"HeldByALockFile",
     [](DeviceStates* test) {
       test->pty_.emplace();
       test->device_ = test->pty_->path();
       EXPECT_EQ(mkdir((test->root_ + "/var").c_str(), 0755), 0);
       EXPECT_EQ(mkdir((test->root_ + "/var/lock").c_str(), 0755), 0);
       test->dir_.Write("system/var/lock/" + LockFileName(test->device_), LockFileText(getpid()));
       Way way;
       way.lockDirectory = true;
       return way;
     },
     "DEVICE is in use: process PID holds its lock file /var/lock/LOCK; ps -p PID shows which "
     "program"},
    {"HeldByALock",
     [](DeviceStates* test) {
       test->StartAdapter({"--hold"});
       return Way{};
     },
     "DEVICE is in use: another process holds its lock; fuser -v DEVICE shows which"},
    // The kernel lets root past an exclusive hold.
    {"OpenForItselfAlone",
     [](DeviceStates* test) {
       test->pty_.emplace();
       test->device_ = test->pty_->path();
       EXPECT_EQ(chmod(test->device_.c_str(), 0666), 0);
       EXPECT_EQ(ioctl(test->pty_->slave(), TIOCEXCL), 0);
       Way way;
       way.asNobody = geteuid() == 0;
       return way;
     },
     "DEVICE is in use: another process has it open for itself alone; fuser -v DEVICE shows "
     "which"},
    {"CannotBeOpened",
     [](DeviceStates* test) {
       test->device_ = test->dir_.Path("loop");
       EXPECT_EQ(symlink(test->device_.c_str(), test->device_.c_str()), 0);
       return Way{};
     },
     "cannot open DEVICE: Too many levels of symbolic links"},
    {"Console", [](DeviceStates* test) { return test->Console(); },
     "DEVICE is the system console, no free port; name the adapter's device in QUENDRIX_COM2"},
    {"Login", [](DeviceStates* test) { return test->Login(); },
     "DEVICE is a login's terminal, no free port: it is the controlling terminal of process "
     "LOGIN (sleep); stop the getty or login on it, or name the adapter's device in "
     "QUENDRIX_COM2"},
    // The adapter already runs the file's firmware, and the update is declined.
    {"Usable",
     [](DeviceStates* test) {
       test->StartAdapter({"--revision", "3D"});
       return Way{};
     },
     "free"},
};

TEST_P(DeviceStates, TheCompanionTellsTheCauseTheProgramGives) {
  const DeviceStateCase& c = GetParam();
  ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
  const Way way = c.arrange(this);
  if (!way.skip.empty())
    GTEST_SKIP() << way.skip;
  const std::string expected = Replaced(
      Replaced(Replaced(Replaced(c.cause, "DEVICE", device_), "PID", std::to_string(getpid())),
               "LOCK", device_.rfind("/dev/", 0) == 0 ? LockFileName(device_) : ""),
      "LOGIN", loginPid_);
  const std::string file = SharedFile();
  const std::string state = Replaced(CompanionState(way), root_, "");
  if (c.cause == "free") {
    EXPECT_EQ(state, "free");
    Launch launch = Program(way, file);
    launch.input = "n\n";
    ProcessEnd run = RunProcess(launch, 120);
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_EQ(run.err.find(device_), std::string::npos) << run.err;
    return;
  }
  EXPECT_EQ(state, expected);
  ExpectPortCause(Program(way, file), file, expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceStates, ::testing::ValuesIn(kDeviceStates),
                         [](const auto& info) { return std::string(info.param.name); });
