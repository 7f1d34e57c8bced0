// Runs a real binary as a separate process with its own environment and
// input, and collects what it wrote and how it ended.
#ifndef QUENDRIX_TESTS_PROGRAM_RUN_H
#define QUENDRIX_TESTS_PROGRAM_RUN_H

#include <string>
#include <sys/types.h>
#include <vector>

struct ProgramResult {
  int status = -1;  // exit status, -1 when it ended by a signal or was killed
  std::string out;
  std::string err;
};

struct ProgramLaunch {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> env;  // added to the test's own
  std::string input;                                     // standard input, then its end
  bool readerGone = false;      // standard output is a pipe that nobody reads
  bool errorsToOutput = false;  // standard error goes where standard output goes
  int timeoutSeconds = 120;
};

ProgramResult RunProgram(const ProgramLaunch& launch);

std::string ReadWhole(const std::string& path);

// A program left running in the background: its first line of standard
// output is read at start; it is ended when the object goes.
class BackgroundProgram {
 public:
  // errorFile: when not empty, its standard error goes there.
  explicit BackgroundProgram(const std::vector<std::string>& argv,
                             const std::string& errorFile = "");
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  const std::string& firstLine() const { return firstLine_; }
  // Waits for it to end by itself; its exit status, or -1.
  int Wait(int timeoutSeconds);

 private:
  pid_t pid_ = -1;
  int lines_ = -1;
  std::string firstLine_;
};

#endif
