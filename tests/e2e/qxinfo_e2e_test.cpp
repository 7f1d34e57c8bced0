// The companion through its real binary: the serial devices of a system laid
// out in a scratch directory, one of them a pseudo-terminal that qxemu holds,
// and update files that quendrix takes or refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "lock_files.h"
#include "pseudo_terminal.h"

namespace {

namespace fs = std::filesystem;

class Qxinfo : public EndToEndTest {
 protected:
  ProcessEnd Run(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    return RunQxinfo(args, env, 20);
  }

  // A file under the system root of the scratch directory, with its directories.
  std::string Place(const std::string& path, const std::string& contents) const {
    const std::string full = root_ + "/" + path;
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream(full) << contents;
    return full;
  }
  std::string Link(const std::string& path, const std::string& target) const {
    const std::string full = root_ + "/" + path;
    fs::create_directories(fs::path(full).parent_path());
    fs::create_symlink(target, full);
    return full;
  }
  // A built-in port as sysfs shows it; type 0 is a port without a UART.
  void BuiltInPort(const std::string& name, const std::string& device, const char* type) {
    Link("dev/" + name, device);
    fs::create_directories(root_ + "/sys/class/tty/" + name + "/device");
    Place("sys/class/tty/" + name + "/type", type);
  }

  std::string root_ = dir_.Path("system");
};

TEST_F(Qxinfo, PortsListsTheDevicesTheirComPortsAndWhoHoldsThem) {
  StartAdapter({"--hold"});
  PseudoTerminal builtIn, modem, stale, placeholder, elsewhere;
  BuiltInPort("ttyS0", builtIn.path(), "4\n");
  BuiltInPort("ttyS1", placeholder.path(), "0\n");
  Link("dev/ttyS2", placeholder.path());  // no port behind it at all
  Link("dev/ttyUSB0", device_);
  const std::string byId = Link("dev/serial/by-id/usb-Test_Cable_0001-if00-port0", "../../ttyUSB0");
  Link("dev/ttyUSB1", stale.path());
  Place("var/lock/LCK..ttyUSB1", LockFileText(UnusedProcessNumber()));
  Link("dev/ttyACM0", modem.path());
  const std::string self = std::to_string(getpid());
  Place("var/lock/LCK..ttyACM0", LockFileText(getpid()));
  Link("dev/tty1", builtIn.path());  // a console, not a serial device

  ProcessEnd run = Run({"ports", "--root", root_ + "/"}, {{"QUENDRIX_COM1", root_ + "/dev/ttyS0"},
                                                          {"QUENDRIX_COM2", byId},
                                                          {"QUENDRIX_COM3", elsewhere.path()},
                                                          {"QUENDRIX_COM4", ""}});
  const std::string dev = root_ + "/dev/";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "Serial devices:\n"
            "  " +
                dev +
                "ttyS0\n"
                "    port      COM1 (set by QUENDRIX_COM1)\n"
                "    state     free\n"
                "  " +
                dev +
                "ttyUSB0\n"
                "    by-id     " +
                byId +
                "\n"
                "    port      COM2 (set by QUENDRIX_COM2)\n"
                "    state     " +
                dev + "ttyUSB0 is in use: another process holds its lock; fuser -v " + dev +
                "ttyUSB0 shows which\n"
                "  " +
                dev +
                "ttyUSB1\n"
                "    port      none; QUENDRIX_COM2=" +
                dev +
                "ttyUSB1 makes it COM2\n"
                "    state     free\n"
                "  " +
                dev +
                "ttyACM0\n"
                "    port      none; QUENDRIX_COM2=" +
                dev +
                "ttyACM0 makes it COM2\n"
                "    state     " +
                dev + "ttyACM0 is in use: process " + self + " holds its lock file " + root_ +
                "/var/lock/LCK..ttyACM0; ps -p " + self +
                " shows which program\n"
                "COM ports that name none of them:\n"
                "  COM3  " +
                elsewhere.path() +
                " (set by QUENDRIX_COM3)\n"
                "    state     free\n"
                "  COM4  QUENDRIX_COM4 is set but empty: quendrix refuses it\n");
  EXPECT_EQ(run.err, "");
}

// What qxinfo calls held, quendrix cannot have: it tells the adapter is not
// responding, and the adapter hears nothing.
TEST_F(Qxinfo, TheDeviceItCallsHeldIsOneQuendrixCannotOpen) {
  StartAdapter({"--hold"});
  ProcessEnd run = RunProcess(Quendrix({"/c2", file_}), 30);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("The terminal adapter at COM2 is not responding."), std::string::npos)
      << run.out;
  // The adapter is stopped before its report is searched, so that a command arriving late would
  // not be missed.
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

TEST_F(Qxinfo, CheckTellsWhatQuendrixMakesOfAFile) {
  // The payload is shortened by the header's length so that the file fills 20 blocks exactly. Each
  // block of 1024 bytes takes 5 more characters for its framing: 20 times 1029 is 20580. Block 0
  // and the closing block, of 128 bytes each, add 133 apiece and EOT adds 1, which gives 20847. At
  // 1920 characters a second that is 10.86 s, shown as 11.
  const std::string header = UpdateHeader("QX-ISDN TA", "3D");
  // 20 blocks of 1024 bytes, block 0, EOT and the end of the batch: 20847
  // characters, 10.9 s at 1920 a second.
  const std::string good = dir_.Write("GOOD.QX", header + Payload(20480 - header.size()));
  const std::string readOnly = dir_.Write("RO.QX", header + "image", 0444);
  const std::string method = dir_.Write("METHOD.QX", UpdateHeader("QX", "3D", "QUENDRIX X") + "x");
  // The method is the right one, but its keyword is in lower case, which counts as an unrecognized
  // parameter.
  const std::string keyword = dir_.Write("WORD.QX", "method: QUENDRIX YG\r\n");
  // The product holds an escape sequence that would set a terminal's title; ESC and BEL must each
  // come out as a question mark.
  const std::string shown = dir_.Write("SHOWN.QX", "PRODUCT: \x1b]0;owned\a\r\n\x1a\r\n");
  ASSERT_EQ(mkfifo(dir_.Path("PIPE.QX").c_str(), 0644), 0);

  // Status 0 means the file is taken, 1 that it is refused. A refused file can still have its
  // product shown, as the read-only one does. A path directly under the root directory starts with
  // a slash, as options such as /c2 do, so the answer names another spelling for it.
  const struct {
    std::string file;
    int status;
    std::vector<std::string> lines;  // in the output, in this order
  } cases[] = {
      {good,
       0,
       {"  product   QX-ISDN TA\n  version   3D\n  method    QUENDRIX YG\n  size      20480 bytes\n"
        "  transfer  about 11 s at 19200 baud (20847 characters on the line)\n",
        "quendrix takes this file"}},
      {readOnly,
       1,
       {"  product   QX-ISDN TA\n",
        "quendrix refuses it: File is inaccessible: read-only; the update needs a writable file "
        "(chmod u+w)\n"}},
      {method,
       1,
       {"  method    QUENDRIX X\n",
        "quendrix refuses it: Incompatible Quendrix protocol method: METHOD is \"QUENDRIX X\", "
        "not QUENDRIX YG\n"}},
      {keyword, 1, {"quendrix refuses it: File contains an unrecognized parameter"}},
      {shown, 1, {"  product   ?]0;owned?\n"}},
      {dir_.Path("PIPE.QX"),
       1,
       {"quendrix refuses it: File is inaccessible: a named pipe, not a regular file\n"}},
      {dir_.Path("MISSING.QX"),
       1,
       {dir_.Path("MISSING.QX") + "\nquendrix refuses it: File is inaccessible: No such file or "
                                  "directory\n"}},
      {"/MISSING.QX",
       1,
       {"quendrix refuses it: /MISSING.QX reads as an option; name the file "
        "/./MISSING.QX\n"}},
      {"--help", 1, {"name the file ./--help\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The pipe would hold a reader that opened it.
    ProcessEnd run = Run({"check", c.file});
    EXPECT_EQ(run.exitCode, c.status) << run.out << run.err;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      // Each search starts where the last match began, which enforces the order. After a miss the
      // position is npos, so the lines that follow are reported missing too.
      at = run.out.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << "\nin\n" << run.out;
    }
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err, "");
  }
}

// Covers no command, missing and surplus arguments, an option without its value and an unknown
// command. The usage goes to standard error, so a script that reads standard output finds nothing
// it could take for a result.
TEST_F(Qxinfo, CommandLineMistakesEndWithStatusTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"check"}, {"check", "a", "b"}, {"ports", "extra"}, {"ports", "--root"}, {"what"}}) {
    ProcessEnd run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: qxinfo ports"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Run({"--version"}).out, "qxinfo 1.3\n");
  EXPECT_EQ(Run({"--help"}).exitCode, 0);
}

}  // namespace
