// A program on a new pseudo-terminal that is its controlling terminal, as a
// user's shell runs it: the test types on the master side and reads what the
// terminal shows.
#ifndef QUENDRIX_TESTS_TERMINAL_SESSION_H
#define QUENDRIX_TESTS_TERMINAL_SESSION_H

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

struct SessionEnd {
  int status;          // as waitpid reports it; -1 when it had to be killed
  std::string output;  // everything the terminal got
};

class TerminalSession {
 public:
  struct Options {
    std::vector<std::pair<std::string, std::string>> env;  // added to the test's own
    std::string stdoutFile;  // when not empty, standard output goes there instead
  };

  explicit TerminalSession(const std::vector<std::string>& argv, const Options& options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The terminal's settings now, and as they were before the program ran.
  struct termios Settings() const;
  struct termios initial;

  // True once the program reads keys in non-canonical mode.
  bool WaitForRawMode() const;
  void Type(const std::string& bytes) const;
  // Reads what the program wrote until it contains text, the program is gone,
  // or nothing came for patienceMs.
  std::string ReadUntil(const std::string& text, int patienceMs = 10000);
  void Signal(int signal) const;
  // Closes the master side, as a dropped connection does: the terminal is gone.
  void HangUp();
  // Waits for the program to end (killing it after timeoutSeconds).
  SessionEnd Finish(int timeoutSeconds = 60);

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  std::string output_;
};

#endif
