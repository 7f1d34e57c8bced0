// Runs the console probe as a child, either on a new pseudo-terminal (as its
// controlling terminal, like a user's shell) or on pipes.
#ifndef QUENDRIX_TESTS_CONSOLE_PROBE_SESSION_H
#define QUENDRIX_TESTS_CONSOLE_PROBE_SESSION_H

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct ProbeEnd {
  int status;          // as waitpid reports it
  std::string output;  // everything the terminal or the pipe got
};

class PtyProbe {
 public:
  // stdoutFile: when not empty, the child's standard output goes there.
  explicit PtyProbe(const std::vector<std::string>& arguments, const std::string& stdoutFile = "");
  ~PtyProbe();

  struct termios Settings() const;
  // True once the child reads keys in non-canonical mode.
  bool WaitForRawMode() const;
  void Type(const std::string& bytes) const;
  // Reads what the child wrote until it contains text (or the child is gone).
  std::string ReadUntil(const std::string& text);
  void Signal(int signal) const;
  ProbeEnd Finish();

  struct termios initial;

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  std::string output_;
};

// Runs the probe with standard input a pipe that holds input and then ends.
ProbeEnd RunProbeOnPipes(const std::vector<std::string>& arguments, const std::string& input);

// The lines of output that begin with prefix, without line ends.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix);

std::string ReadWholeFile(const std::string& path);

#endif
