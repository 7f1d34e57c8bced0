// The settings files through the real binaries: /etc/quendrix.conf, then the
// user's, then the environment, each overriding the one before; a line that
// is no setting and a password that others can read are setting errors that
// name the file and the line. The system's file is made in a mount namespace
// of the test's own, over an overlay of /etc, so the machine's stays as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace {

constexpr char kSystemFile[] = "/etc/quendrix.conf";

class SettingsFiles : public EndToEndTest {
 protected:
  std::string UserFile() const { return dir_.Path("config/quendrix/quendrix.conf"); }

  void WriteUserFile(const std::string& text, mode_t mode = 0600) {
    mkdir(dir_.Path("config").c_str(), 0700);
    mkdir(dir_.Path("config/quendrix").c_str(), 0700);
    dir_.Write("config/quendrix/quendrix.conf", text);
    chmod(UserFile().c_str(), mode);
  }

  // The program with system as /etc/quendrix.conf (none when empty), the
  // user's file under the scratch directory, and only the settings given.
  Launch WithFiles(Launch launch, const std::string& system) {
    launch.env.push_back({"XDG_CONFIG_HOME", dir_.Path("config")});
    const std::vector<std::string> argv = launch.argv;
    const std::string upper = dir_.Path("etc-upper");
    const std::string work = dir_.Path("etc-work");
    mkdir(upper.c_str(), 0755);
    mkdir(work.c_str(), 0755);
    launch.argv.clear();
    launch.body = [argv, upper, work, system]() -> int {
      const std::string options = "lowerdir=/etc,upperdir=" + upper + ",workdir=" + work;
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
          mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0)
        return 100;
      unlink(kSystemFile);
      if (!system.empty()) {
        const int fd = open(kSystemFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 ||
            write(fd, system.data(), system.size()) != static_cast<ssize_t>(system.size()))
          return 101;
        close(fd);
      }
      std::vector<char*> words;
      for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
      words.push_back(nullptr);
      execv(words[0], words.data());
      return 102;
    };
    return launch;
  }
};

// Which file names the device that the run opens: the adapter's device in
// the one that counts, a missing one in those it overrides.
struct PrecedenceCase {
  const char* name;
  bool inSystem;
  bool inUser;
  bool inEnvironment;
  const char* counts;  // "system", "user" or "environment"
};

const PrecedenceCase kPrecedence[] = {
    {"SystemAlone", true, false, false, "system"},
    {"UserOverSystem", true, true, false, "user"},
    {"EnvironmentOverBoth", true, true, true, "environment"},
};

void PrintTo(const PrecedenceCase& c, std::ostream* out) {
  *out << c.name;
}

class Precedence : public SettingsFiles, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(Precedence, TheLaterOverridesTheEarlier) {
  const PrecedenceCase& c = GetParam();
  StartAdapter({"--revision", "3D"});
  const auto device = [&](const char* source) {
    return std::string(c.counts) == source ? device_ : "/dev/quendrix-none-" + std::string(source);
  };
  const std::string system = c.inSystem
                                 ? "# the machine's adapters\nQUENDRIX_COM2=" + device("system") +
                                       "\n\nQUENDRIX_ALLOW=same\n"
                                 : "";
  if (c.inUser)
    WriteUserFile("  QUENDRIX_COM2=" + device("user") + "\r\n");
  Launch launch = Quendrix({"/c2", file_});
  // The fixture's own setting of the device is the environment's.
  for (auto& [name, value] : launch.env) {
    if (name == "QUENDRIX_COM2")
      value = device("environment");
  }
  if (!c.inEnvironment)
    launch.env.erase(
        std::remove_if(launch.env.begin(), launch.env.end(),
                       [](const auto& entry) { return entry.first == "QUENDRIX_COM2"; }),
        launch.env.end());
  const ProcessEnd run = RunProcess(WithFiles(launch, system), 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // The question about the same firmware is answered by the system's file.
  EXPECT_NE(run.out.find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos) << run.out;
  EXPECT_EQ(AdapterEnds(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Precedence, ::testing::ValuesIn(kPrecedence),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  const char* system;  // empty for none
  const char* user;    // empty for none
  mode_t userMode;
  const char* error;  // USER stands for the user's file
};

const RefusedCase kRefused[] = {
    {"ALineThatIsNoSetting", "", "# devices\nQUENDRIX_COM2 = /dev/ttyUSB0\n", 0600,
     "quendrix: USER:2: not a setting; each line is NAME=value, a # comment or blank\n"},
    {"AnUnknownName", "QUENDRIX_ALOW=same\n", "", 0600,
     "quendrix: /etc/quendrix.conf:1: QUENDRIX_ALOW is no setting of quendrix; its settings are "
     "QUENDRIX_COMn, QUENDRIX_PASSWORD, QUENDRIX_ALLOW, QUENDRIX_TRACE, QUENDRIX_SYSLOG, "
     "QUENDRIX_TLS_CA, QUENDRIX_REPORT, QUENDRIX_IDENTIFIED_AT\n"},
    {"APasswordThatOthersCanRead", "", "QUENDRIX_ALLOW=same\nQUENDRIX_PASSWORD=Secret-42\n", 0644,
     "quendrix: USER:2: QUENDRIX_PASSWORD is refused in a file that others can read; chmod go-rw "
     "USER\n"},
    {"APasswordInTheSystemsFile", "QUENDRIX_PASSWORD=Secret-42\n", "", 0600,
     "quendrix: /etc/quendrix.conf:1: QUENDRIX_PASSWORD is refused in a file that others can "
     "read; chmod go-rw /etc/quendrix.conf\n"},
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class RefusedFile : public SettingsFiles, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFile, IsASettingErrorThatNamesTheFileAndTheLine) {
  const RefusedCase& c = GetParam();
  if (c.user[0] != '\0')
    WriteUserFile(c.user, c.userMode);
  ProcessEnd run = RunProcess(WithFiles(Quendrix({"/c2", file_}), c.system));
  EXPECT_EQ(run.exitCode, 2) << run.err;
  std::string error = c.error;
  for (size_t at = error.find("USER"); at != std::string::npos; at = error.find("USER", at))
    error.replace(at, 4, UserFile());
  EXPECT_EQ(run.err, error);
  EXPECT_EQ(run.err.find("Secret-42"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A password in a file of the owner's alone is no setting error; the
// adapter, which has none, is given it (its report masks it).
TEST_F(SettingsFiles, APasswordOnlyItsOwnerCanReadIsNotRefused) {
  StartAdapter();
  WriteUserFile("QUENDRIX_PASSWORD=Secret-42\n", 0600);
  ProcessEnd run = RunProcess(WithFiles(Quendrix({"/c2", file_}), ""), 120);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  StopAdapter();
  EXPECT_NE(AdapterReport().find("qxemu: command AT%P1=..."), std::string::npos) << AdapterReport();
}

// qxinfo reads the same files: the device a COM port names.
TEST_F(SettingsFiles, TheCompanionReadsThemToo) {
  WriteUserFile("QUENDRIX_COM3=/dev/quendrix-from-the-file\n");
  Launch launch;
  launch.argv = {QX_QXINFO_BIN, "ports", "--json"};
  ProcessEnd run = RunProcess(WithFiles(launch, ""));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("/dev/quendrix-from-the-file"), std::string::npos) << run.out;
}

}  // namespace
