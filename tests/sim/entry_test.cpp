// The program entry: banner, command-line outcomes, the Windows refusal and
// the exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"

namespace {

// This text holds only while no QUENDRIX_COM setting names another device, so a test that compares
// it has to control all four.
const std::string kUsage = UsageText(
    "  COM1  /dev/ttyS0 (default)\n  COM2  /dev/ttyS1 (default)\n"
    "  COM3  /dev/ttyS2 (default)\n  COM4  /dev/ttyS3 (default)\n");

struct EntryCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for a good update file
  std::string out;
  int status;
};

// Each row runs the whole program and compares its transcript exactly. Status 0 stands for help
// and version, 2 for a refused command line and 1 for an update that failed; in none of them is
// the port opened.
TEST(Entry, CommandLineOutcomes) {
  ScratchDir dir;
  // The command line accepts this file, but its method is not one the program supports, so the
  // UpdateFails row gets past parsing and still ends before the port is opened.
  const std::string file = dir.Write("A.QX", "METHOD: OTHER\r\n");
  const std::string readOnly = dir.Write("RO.QX", "METHOD: OTHER\r\n", 0444);
  const std::string banner = "QUENDRIX 1.3\n\n";
  const ScopedSetting com1("QUENDRIX_COM1"), com2("QUENDRIX_COM2"), com3("QUENDRIX_COM3"),
      com4("QUENDRIX_COM4");
  const std::vector<EntryCase> cases = {
      {"NoArguments",
       {},
       banner + "You must specify a Quendrix file.  Use QUENDRIX /?  for help.\n\n",
       2},
      {"Help", {"/?", file}, banner + kUsage + "\n", 0},
      {"LongHelp", {file, "--help"}, banner + kUsage + "\n", 0},
      // The banner is the version line, and all there is.
      {"Version", {"--version", file}, banner, 0},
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
    EXPECT_EQ(RunQuendrix(c.args), c.status);
    EXPECT_EQ(sim::Transcript(), c.out);
    EXPECT_EQ(sim::Port().opens, 0);
  }
}

// An empty setting for the chosen port names no device; only that port's counts.
TEST(Entry, AnEmptyPortSettingIsRefusedBeforeAnythingOpens) {
  ScratchDir dir;
  const std::string file = dir.Write("A.QX", "METHOD: QUENDRIX YG\r\n");
  // The last row empties the COM1 setting while the run uses the default COM2. That run is not
  // refused: it goes on to COM2 and ends with status 1.
  const struct {
    const char* variable;
    std::vector<std::string> args;
    int status;
    std::string err;  // its beginning
  } cases[] = {
      {"QUENDRIX_COM2",
       {file},
       2,
       "quendrix: QUENDRIX_COM2 is empty; name the adapter's device in it, or unset it for the "
       "default\n"},
      {"QUENDRIX_COM4",
       {"/C4", file},
       2,
       "quendrix: QUENDRIX_COM4 is empty; name the adapter's device in it, or unset it for the "
       "default\n"},
      {"QUENDRIX_COM1", {file}, 1, "quendrix: COM2 is /dev/ttyS1 by default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    sim::Reset();
    {
      // The inner block ends the setting's life before the next row, so one row's empty variable
      // does not reach another.
      const ScopedSetting empty(c.variable, "");
      EXPECT_EQ(RunQuendrix(c.args), c.status);
    }
    // Searching backwards from position 0 can match only at the start, which makes this a test of
    // the beginning.
    EXPECT_EQ(sim::ErrorOutput().rfind(c.err, 0), 0u) << sim::ErrorOutput();
    // A refusal must print its message and nothing else, whereas the run that goes on may add more
    // after the expected beginning.
    if (c.status == 2) {
      EXPECT_EQ(sim::ErrorOutput(), c.err);
      EXPECT_EQ(sim::Transcript(), "QUENDRIX 1.3\n\n\n");
      EXPECT_EQ(sim::Port().opens, 0);
    }
  }
}

// The refusal has its own exit status, 3, and comes before the port is opened, even with a usable
// file.
TEST(Entry, RefusesToRunUnderWindows) {
  ScratchDir dir;
  const std::string file = dir.Write("A.QX", "METHOD: QUENDRIX YG\r\n");
  sim::Reset();
  sim::SetDosWorld(sim::DosWorld::Windows31);
  EXPECT_EQ(RunQuendrix({file}), 3);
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
  // The values are one character too long, contain an apostrophe, or contain a control character.
  for (const std::string& value :
       {std::string(78, 'p'), std::string("it's"), std::string("tab\there")}) {
    SCOPED_TRACE(value);
    sim::Reset();
    const ScopedSetting password("QUENDRIX_PASSWORD", value);
    EXPECT_EQ(RunQuendrix({file}), 2);
    EXPECT_NE(sim::ErrorOutput().find("QUENDRIX_PASSWORD"), std::string::npos);
    // The message has to name the setting without repeating its value, since that would put the
    // password on the screen or in a log.
    EXPECT_EQ(sim::ErrorOutput().find(value), std::string::npos);
    EXPECT_EQ(sim::Transcript(), "QUENDRIX 1.3\n\n\n");
    EXPECT_EQ(sim::Port().opens, 0);
  }
  // At 77 characters the password is accepted, one below the refused 78. The run still fails, but
  // with status 1 and no complaint about the setting.
  const ScopedSetting longest("QUENDRIX_PASSWORD", std::string(77, 'p'));
  sim::Reset();
  EXPECT_EQ(RunQuendrix({file}), 1);
  EXPECT_EQ(sim::ErrorOutput().find("QUENDRIX_PASSWORD"), std::string::npos);
}

}  // namespace
