// The real program's --help and --version: the usage with the devices that
// this run's settings name, the version line, and nothing opened.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "scratch_dir.h"

namespace {

ProcessEnd Quendrix(const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env = {}) {
  Launch launch;
  launch.argv = {QX_QUENDRIX_BIN};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = env;
  return RunProcess(launch, 10);
}

TEST(UsageEndToEnd, HelpTellsTheDeviceEachComPortNamesAndWhy) {
  ScratchDir dir;
  // A device that does not exist and a file that is not an update: neither
  // is looked at, and an empty setting is only shown.
  const std::string cable = "/dev/serial/by-id/usb-Test_Cable_0001-if00-port0";
  ProcessEnd run = Quendrix(
      {"--help", dir.Path("MISSING.QX")},
      {{"QUENDRIX_COM1", cable}, {"QUENDRIX_COM2", ""}, {"QUENDRIX_COM3", "/dev/ttyACM0"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("QUENDRIX 1.3\n\nTerminal Adapter Firmware Update Utility.\n", 0), 0u);
  EXPECT_NE(
      run.out.find("EXAMPLE:  QUENDRIX  /c2  sample.qx\n\n"
                   "On this system COMn is the serial device that the environment variable\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  COM1  " + cable +
                         " (set by QUENDRIX_COM1)\n"
                         "  COM2  no device: QUENDRIX_COM2 is set but empty\n"
                         "  COM3  /dev/ttyACM0 (set by QUENDRIX_COM3)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(UsageEndToEnd, VersionIsTheBannerAlone) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--version", "/C9", "x.qx"}}) {
    ProcessEnd run = Quendrix(args, {{"QUENDRIX_COM2", ""}, {"QUENDRIX_PASSWORD", "it's"}});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "QUENDRIX 1.3\n\n");
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
