#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "argument_vector.h"
#include "fixtures.h"
#include "program.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "settings.h"
#include "sim.h"

namespace {

using std::string;

// Runs the parser over the arguments, with the program's name in front.
int16_t Parse(const std::vector<string>& arguments, ProgramOptions* options) {
  std::vector<string> words = {"quendrix"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  ArgumentVector argv(words);
  return ParseParameters(argv.Count(), argv.Words(), options);
}

// Files in a scratch directory that is the working directory meanwhile.
class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so the old one is saved before chdir and
    // put back in TearDown.
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    dir_.Write("update.qx", "x");
    dir_.Write("a.qx", "x");
    dir_.Write("b.qx", "x");
    dir_.Write("readonly.qx", "x", 0444);
    ASSERT_EQ(mkdir(dir_.Path("sub").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir_.Root().c_str()), 0);
  }
  // Members are destroyed after TearDown, so the process has already left the scratch directory
  // when dir_ goes away.
  void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }

  // "@" at the start of an argument stands for the scratch directory.
  std::vector<string> Expand(std::vector<string> arguments) const {
    for (string& argument : arguments) {
      // With a root of /tmp/q, "@/a.qx" becomes "/tmp/q/a.qx". Words without the mark, the empty
      // one included, pass through unchanged.
      if (!argument.empty() && argument[0] == '@')
        argument = dir_.Root() + argument.substr(1);
    }
    return arguments;
  }

  ScratchDir dir_;
  char previous_[PATH_MAX];
};

// The file name is what the parser has stored by the time it stops: "update.qx" before "/?" is
// kept, but after "/?" it is never reached and the name stays empty. The port is not compared in
// rows that expect PARAM_BAD_PORT.
struct CommandLineCase {
  std::vector<string> arguments;
  int16_t result;
  int16_t port;
  string fileName;
};

const CommandLineCase kCommandLines[] = {
    {{}, PARAM_NO_FILE, 2, ""},
    {{"update.qx"}, PARAM_OK, 2, "update.qx"},
    {{"/c3", "update.qx"}, PARAM_OK, 3, "update.qx"},
    {{"update.qx", "/C1"}, PARAM_OK, 1, "update.qx"},
    {{"/C1", "/C4", "update.qx"}, PARAM_OK, 4, "update.qx"},
    {{"/Qanything", "/f-x", "/q", "/F", "update.qx"}, PARAM_OK, 2, "update.qx"},
    // Help, whatever follows it.
    {{"/?"}, PARAM_HELP, 2, ""},
    {{"/?more", "update.qx"}, PARAM_HELP, 2, ""},
    {{"update.qx", "/?"}, PARAM_HELP, 2, "update.qx"},
    // Port options.
    {{"/C", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    {{"/C0", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    {{"/C5", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    {{"/C12", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    {{"/C2x", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    {{"/Cx", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    {{"/c 3", "update.qx"}, PARAM_BAD_PORT, 2, ""},
    // Unknown options and second file names.
    {{"/"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"/X", "update.qx"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"/update.qx"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"-C2", "a.qx", "b.qx"}, PARAM_BAD_ARGUMENT, 2, ""},
    // The first error in argument order wins; access is tested last.
    {{"/C5", "/?"}, PARAM_BAD_PORT, 2, ""},
    {{"/?", "/C5"}, PARAM_HELP, 2, ""},
    {{"/X", "/?"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"/?", "/X"}, PARAM_HELP, 2, ""},
    // The long options, only as whole arguments.
    {{"--help"}, PARAM_HELP, 2, ""},
    {{"--version"}, PARAM_VERSION, 2, ""},
    {{"update.qx", "--help"}, PARAM_HELP, 2, "update.qx"},
    {{"--version", "/X"}, PARAM_VERSION, 2, ""},
    {{"/X", "--version"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"--helpme"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"-h"}, PARAM_BAD_ARGUMENT, 2, ""},
    {{"update.qx", "--verbose"}, PARAM_BAD_ARGUMENT, 2, "update.qx"},
    {{"./--help"}, PARAM_NO_ACCESS, 2, "./--help"},
    {{"missing.qx", "/C9"}, PARAM_BAD_PORT, 2, "missing.qx"},
    {{"missing.qx", "/X"}, PARAM_BAD_ARGUMENT, 2, "missing.qx"},
    {{"/Q"}, PARAM_NO_FILE, 2, ""},
    // The access test; names are kept as typed.
    {{"missing.qx"}, PARAM_NO_ACCESS, 2, "missing.qx"},
    {{"UPDATE.QX"}, PARAM_NO_ACCESS, 2, "UPDATE.QX"},
    {{"readonly.qx"}, PARAM_NO_ACCESS, 2, "readonly.qx"},
    {{"sub"}, PARAM_NO_ACCESS, 2, "sub"},
    {{"nowhere/update.qx"}, PARAM_NO_ACCESS, 2, "nowhere/update.qx"},
    // Absolute paths are file names, not options.
    {{"/c4", "@/update.qx"}, PARAM_OK, 4, "@/update.qx"},
    {{"@/sub/"}, PARAM_NO_ACCESS, 2, "@/sub/"},
    {{"@/readonly.qx"}, PARAM_NO_ACCESS, 2, "@/readonly.qx"},
    {{"/C2/x"}, PARAM_NO_ACCESS, 2, "/C2/x"},
    {{"@/a.qx", "@/b.qx"}, PARAM_BAD_ARGUMENT, 2, "@/a.qx"},
};

TEST_F(CommandLineTest, ResultsPortsAndFileNames) {
  for (const CommandLineCase& c : kCommandLines) {
    std::vector<string> arguments = Expand(c.arguments);
    string line;
    for (const string& argument : arguments)
      line += argument + " ";
    SCOPED_TRACE(line);
    ProgramOptions options;
    // No row expects port 9 or a name of z's, so leftovers show up as failures. The fill also
    // leaves no terminator, so the parser has to write one even when no file is named.
    options.Port = 9;
    std::fill(std::begin(options.FileName), std::end(options.FileName), 'z');
    EXPECT_EQ(Parse(arguments, &options), c.result);
    if (c.result != PARAM_BAD_PORT) {
      EXPECT_EQ(options.Port, c.port);
    }
    // The expected name gets the same expansion as the arguments, so "@/a.qx" is compared as the
    // absolute path that was passed in.
    EXPECT_EQ(string(options.FileName), Expand({c.fileName})[0]);
  }
}

// The refusals that the other tables do not reach, each with its cause.
TEST_F(CommandLineTest, FilesTheSenderCannotSendFailTheAccessTestWithTheirCause) {
  const struct {
    string name;
    // A length of -1 leaves the directory as the fixture made it; any other value creates the file
    // at that size.
    off_t length;
    int16_t result;
    string cause;
  } cases[] = {
      {"missing.qx", -1, PARAM_NO_ACCESS, "No such file or directory"},
      {"readonly.qx", -1, PARAM_NO_ACCESS, "read-only; the update needs a writable file"},
      {"x:", 1, PARAM_NO_ACCESS, "leaves no name to announce"},
      {"largest.qx", INT32_MAX, PARAM_OK, ""},
      {"too-large.qx", off_t{INT32_MAX} + 1, PARAM_NO_ACCESS,
       "2147483648 bytes are more than the transfer can announce"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.length >= 0) {
      dir_.Write(c.name, "");
      // Growing the file with truncate avoids writing two gigabytes of data. INT32_MAX, 2147483647
      // bytes, is still accepted, and one byte more is refused.
      ASSERT_EQ(truncate(dir_.Path(c.name).c_str(), c.length), 0);
    }
    sim::Reset();
    ProgramOptions options;
    EXPECT_EQ(Parse({c.name}, &options), c.result);
    EXPECT_NE(string(options.AccessCause).find(c.cause), string::npos) << options.AccessCause;
    // An empty cause is found in any string, so the search above proves nothing for an accepted
    // file. This check demands that the cause is empty exactly when none is expected.
    EXPECT_EQ(c.cause.empty(), options.AccessCause[0] == '\0');
    // The parser hands the cause back in the options and prints nothing itself.
    EXPECT_EQ(sim::ErrorOutput(), "");
  }
}

// A name of the given length that denotes the file update.qx: extra slashes
// change nothing in a path.
string NameOfLength(const ScratchDir& dir, size_t length) {
  string name = dir.Root() + "/update.qx";
  // The padding goes between the directory and the file name. With a 10-character root the plain
  // name has 20 characters, so a length of 25 adds five slashes. The length must not be below the
  // plain name's, or the unsigned subtraction wraps round.
  name.insert(dir.Root().size(), length - name.size(), '/');
  return name;
}

TEST_F(CommandLineTest, NamesUpToThePathLimitAreKeptWhole) {
  // One character of the buffer is left for the terminating null.
  string longest = NameOfLength(dir_, FILE_NAME_SIZE - 1);
  ProgramOptions options;
  EXPECT_EQ(Parse({longest}, &options), PARAM_OK);
  EXPECT_EQ(string(options.FileName), longest);
}

TEST_F(CommandLineTest, LongerNamesAreInaccessible) {
  struct LongCase {
    size_t length;
    std::vector<string> after;
    int16_t result;
  };
  // An overlong name does not end the parsing: a later /X, /?, /C7 or second name decides the
  // result, and PARAM_NO_ACCESS comes out when nothing after it does.
  const LongCase cases[] = {
      {FILE_NAME_SIZE, {}, PARAM_NO_ACCESS},          {FILE_NAME_SIZE + 5000, {}, PARAM_NO_ACCESS},
      {FILE_NAME_SIZE, {"/c3"}, PARAM_NO_ACCESS},     {FILE_NAME_SIZE, {"/X"}, PARAM_BAD_ARGUMENT},
      {FILE_NAME_SIZE, {"/?"}, PARAM_HELP},           {FILE_NAME_SIZE, {"/C7"}, PARAM_BAD_PORT},
      {FILE_NAME_SIZE, {"a.qx"}, PARAM_BAD_ARGUMENT},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " characters, then " << c.after.size());
    std::vector<string> arguments = {NameOfLength(dir_, c.length)};
    arguments.insert(arguments.end(), c.after.begin(), c.after.end());
    ProgramOptions options;
    EXPECT_EQ(Parse(arguments, &options), c.result);
  }
}

// The sixteen lines exactly, then how COM ports become devices here and what
// each names now; a name from the setting is shown inert.
TEST(Usage, WritesTheSixteenLinesThenThePortsOfThisSystem) {
  const string text = UsageText(
      "  COM1  /dev/ttyS0 (default)\n"
      "  COM2  /dev/serial/by-id/usb-Cable??[2J-port0 (set by QUENDRIX_COM2)\n"
      "  COM3  no device: QUENDRIX_COM3 is set but empty\n"
      "  COM4  /dev/ttyS3 (default)\n");
  const ScopedSetting com1("QUENDRIX_COM1");
  const ScopedSetting com2("QUENDRIX_COM2", "/dev/serial/by-id/usb-Cable\t\x1b[2J-port0");
  const ScopedSetting com3("QUENDRIX_COM3", "");
  const ScopedSetting com4("QUENDRIX_COM4");
  sim::Reset();
  SettingsRead();  // as a run does before anything else
  EXPECT_EQ(usage(), static_cast<int16_t>(text.size()));
  EXPECT_EQ(sim::Transcript(), text);
}

}  // namespace
