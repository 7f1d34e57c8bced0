// The program entry: banner, command-line outcomes, the Windows refusal and
// the exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.h"
#include "main.h"
#include "sim.h"

namespace {

int RunMain(std::vector<std::string> args) {
  args.insert(args.begin(), "quendrix");
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  return QuendrixMain(static_cast<int>(args.size()), argv.data());
}

const char kUsage[] =
    "Terminal Adapter Firmware Update Utility.\n\nUSAGE:  QUENDRIX [options] <filename>\n\n"
    "[options]\n\n  /Cn  COM port designation of the terminal adapter.\n"
    "       /C2 selects COM2, the default;\n"
    "       /C1, /C3 or /C4 selects COM1, COM3 or COM4.\n\n<filename>\n\n"
    "  The name of the Quendrix file to download to the terminal\n"
    "  adapter.  This file will usually have a \".QX\" file extension.\n\n"
    "EXAMPLE:  QUENDRIX  /c2  sample.qx\n";

struct EntryCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for a good update file
  std::string out;
  int status;
};

TEST(Entry, CommandLineOutcomes) {
  ScratchDir dir;
  const std::string file = dir.Write("A.QX", "METHOD: OTHER\r\n");
  const std::string readOnly = dir.Write("RO.QX", "METHOD: OTHER\r\n", 0444);
  const std::string banner = "QUENDRIX 1.3\n\n";
  const std::vector<EntryCase> cases = {
      {"NoArguments",
       {},
       banner + "You must specify a Quendrix file.  Use QUENDRIX /?  for help.\n\n",
       2},
      {"Help", {"/?", file}, banner + kUsage + "\n", 0},
      {"BadPort", {"/C5", file}, banner + "Invalid COM port designation.\n", 2},
      {"LoneSlash", {"/"}, banner + "Unknown parameter\n" + kUsage + "\n", 2},
      {"ReadOnly", {readOnly}, banner + readOnly + ":  File is inaccessible.\n\n", 2},
      {"UpdateFails",
       {"/Qx", "/Fy", file},
       banner + "Quendrix file (" + file + "):\n  \n  \n\n" +
           "Incompatible Quendrix protocol method.\nQuendrix was unsuccessful.\n\n",
       1},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    EXPECT_EQ(RunMain(c.args), c.status);
    EXPECT_EQ(sim::Transcript(), c.out);
    EXPECT_EQ(sim::Port().opens, 0);
  }
}

TEST(Entry, RefusesToRunUnderWindows) {
  ScratchDir dir;
  const std::string file = dir.Write("A.QX", "METHOD: QUENDRIX YG\r\n");
  sim::Reset();
  sim::SetDosWorld(sim::DosWorld::Windows31);
  EXPECT_EQ(RunMain({file}), 3);
  EXPECT_EQ(sim::Transcript(),
            "QUENDRIX 1.3\n\nPlease DO NOT run this program under Windows.\n"
            "  If running Windows 3.1 or 3.11, please exit Windows.\n"
            "  If running Windows 95, please shut down Windows and\n"
            "  restart the computer in MS-DOS mode.\n\n");
  EXPECT_EQ(sim::Port().opens, 0);
}

TEST(Entry, RefusesAPasswordSettingThatCannotBeSent) {
  ScratchDir dir;
  const std::string file = dir.Write("A.QX", "METHOD: QUENDRIX YG\r\n");
  for (const std::string& value :
       {std::string(78, 'p'), std::string("it's"), std::string("tab\there")}) {
    SCOPED_TRACE(value);
    sim::Reset();
    setenv("QUENDRIX_PASSWORD", value.c_str(), 1);
    EXPECT_EQ(RunMain({file}), 2);
    EXPECT_NE(sim::ErrorOutput().find("QUENDRIX_PASSWORD"), std::string::npos);
    EXPECT_EQ(sim::ErrorOutput().find(value), std::string::npos);
    EXPECT_EQ(sim::Transcript(), "QUENDRIX 1.3\n\n\n");
    EXPECT_EQ(sim::Port().opens, 0);
  }
  setenv("QUENDRIX_PASSWORD", std::string(77, 'p').c_str(), 1);
  sim::Reset();
  EXPECT_EQ(RunMain({file}), 1);
  EXPECT_TRUE(sim::ErrorOutput().empty());
  unsetenv("QUENDRIX_PASSWORD");
}

}  // namespace
