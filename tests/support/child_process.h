// The one way the tests start another process: a program, or a piece of a
// test that must run apart (a second program that competes for a port, one
// that ends by a signal, one without root's privileges), with its standard
// streams set up as the test needs and its end collected.
#ifndef QUENDRIX_TESTS_CHILD_PROCESS_H
#define QUENDRIX_TESTS_CHILD_PROCESS_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct Launch {
  // A program to run, or, when argv is empty, body in the forked child, whose
  // result is the exit status (it ends with _exit, so nothing inherited from
  // the test runs twice).
  std::vector<std::string> argv;
  std::function<int()> body;
  std::vector<std::pair<std::string, std::string>> env;  // added to the test's own

  // Standard input: a pipe that holds input and then ends, unless a device is
  // named (opened read-write), or the input is left as it is.
  std::string input;
  std::string inputDevice;
  bool keepInput = false;
  bool closeInput = false;  // started with no standard input at all

  // Standard output: captured, unless it goes to a device or a file, to a pipe
  // the test reads line by line (ReadLine), or to a pipe that nobody reads.
  std::string outputDevice;
  std::string outputFile;
  bool outputLines = false;
  bool readerGone = false;
  bool closeOutput = false;  // started with no standard output at all

  // Standard error: captured, unless it goes to a file or where output goes.
  std::string errorFile;
  bool errorsToOutput = false;

  // All three streams as the test's own, for a body that sets them up itself.
  bool keepStreams = false;

  bool asNobody = false;    // gives up root for the unprivileged user first
  bool newSession = false;  // no controlling terminal: nothing reaches the test's own
};

struct ProcessEnd {
  int exitCode = -1;  // -1 when it ended by a signal or had to be killed
  int signal = 0;     // the signal that ended it
  bool killed = false;
  std::string out;  // what it wrote to standard output, when captured
  std::string err;  // and to standard error
};

class ChildProcess {
 public:
  explicit ChildProcess(const Launch& launch);
  // A child still running is ended.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output (outputLines), without its line end;
  // empty when it ended first.
  std::string ReadLine();
  void Signal(int signal) const;
  // Whether it has ended, without waiting; end receives how, also on a later
  // call.
  bool Ended(ProcessEnd* end);
  // Waits for its end, killing it after the limit.
  ProcessEnd Wait(int timeoutSeconds = 60);

 private:
  pid_t pid_ = -1;
  ProcessEnd collected_;  // how it ended, once it has
  int lines_ = -1;
  std::string outPath_;
  std::string errPath_;
};

// Starts the process and waits for its end.
ProcessEnd RunProcess(const Launch& launch, int timeoutSeconds = 60);
// The same for a piece of a test, with its output captured.
ProcessEnd RunChild(const std::function<int()>& body, bool asNobody = false);
// For a body: replaces the process with the program; 127 when it cannot.
int ExecProgram(const std::vector<std::string>& argv);

#endif
