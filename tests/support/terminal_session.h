// A program on a new pseudo-terminal that is its controlling terminal, as a
// user's shell runs it: the test types on the master side and reads what the
// terminal shows.
#ifndef QUENDRIX_TESTS_TERMINAL_SESSION_H
#define QUENDRIX_TESTS_TERMINAL_SESSION_H

#include <memory>
#include <string>
#include <termios.h>
#include <utility>
#include <vector>

#include "child_process.h"
#include "pseudo_terminal.h"

class TerminalSession {
 public:
  struct Options {
    std::vector<std::pair<std::string, std::string>> env;  // added to the test's own
    std::string stdoutFile;  // when not empty, standard output goes there instead
  };

  explicit TerminalSession(const std::vector<std::string>& argv, const Options& options = {});
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // The terminal's settings now, and as they were before the program ran.
  struct termios Settings() const {
    return pty_.SlaveSettings();
  }
  struct termios initial;

  // The terminal's device, as other programs would name it.
  const std::string& device() const { return pty_.path(); }
  // True once the program reads keys in non-canonical mode.
  bool WaitForRawMode() const;
  void Type(const std::string& bytes) const;
  // Reads what the program wrote until it contains text, the program is gone,
  // or nothing came for patienceMs.
  std::string ReadUntil(const std::string& text, int patienceMs = 10000);
  void Signal(int signal) const { child_->Signal(signal); }
  // Closes the master side, as a dropped connection does: the terminal is gone.
  void HangUp() { pty_.HangUp(); }
  // Waits for the program to end (killing it after timeoutSeconds); out holds
  // everything the terminal showed.
  ProcessEnd Finish(int timeoutSeconds = 60);

 private:
  // Appends what the terminal holds now; false when it has nothing more to give.
  bool Drain(int timeoutMs);

  PseudoTerminal pty_;
  std::string output_;
  std::unique_ptr<ChildProcess> child_;
};

#endif
