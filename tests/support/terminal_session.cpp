/*
 * Starts a program in a child process on the slave side of a pseudo-terminal and works the master
 * side from the test. Drain is the one place that reads the master; ReadUntil and Finish call it
 * in loops. output_ gathers what was read since the start and is not emptied between calls.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

TerminalSession::TerminalSession(const std::vector<std::string>& argv)
    : TerminalSession(argv, Options()) {}

TerminalSession::TerminalSession(const std::vector<std::string>& argv, const Options& options) {
  initial = pty_.SlaveSettings();
  Launch launch;
  launch.keepStreams = true;
  launch.env = options.env;
  const int master = pty_.master();
  const int slave = pty_.slave();
  launch.body = [argv, master, slave, stdoutFile = options.stdoutFile,
                 errorsToo = options.errorsToStdoutFile] {
    // The child must not keep its own terminal's master open, or closing the test's copy would not
    // hang the terminal up.
    close(master);
    // login_tty puts the slave on all three standard streams, so the redirection has to follow it.
    login_tty(slave);
    if (!stdoutFile.empty()) {
      const int file = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(file, STDOUT_FILENO);
      if (errorsToo)
        dup2(file, STDERR_FILENO);
    }
    return ExecProgram(argv);
  };
  child_ = std::make_unique<ChildProcess>(launch);
}

bool TerminalSession::WaitForRawMode() const {
  // 10000 naps of a millisecond: gives up after about 10 seconds.
  for (int waited = 0; waited < 10000; ++waited) {
    if ((Settings().c_lflag & ICANON) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

void TerminalSession::Type(const std::string& bytes) const {
  ASSERT_EQ(write(pty_.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool TerminalSession::Drain(int timeoutMs) {
  if (pty_.master() < 0)
    return false;
  struct pollfd entry = {pty_.master(), POLLIN, 0};
  if (poll(&entry, 1, timeoutMs) <= 0)
    return false;
  char buffer[4096];
  ssize_t count = read(pty_.master(), buffer, sizeof buffer);
  if (count <= 0)
    return false;
  output_.append(buffer, static_cast<size_t>(count));
  return true;
}

// Text that arrived before this call counts too, and patienceMs starts anew with each read.
std::string TerminalSession::ReadUntil(const std::string& text, int patienceMs) {
  while (output_.find(text) == std::string::npos && Drain(patienceMs)) {
  }
  return output_;
}

ProcessEnd TerminalSession::Finish(int timeoutSeconds) {
  ProcessEnd end;
  bool ended = false;
  for (int tenth = 0; !ended && tenth < timeoutSeconds * 10; ++tenth) {
    // What the program writes meanwhile must not fill the terminal and stop it.
    while (Drain(0)) {
    }
    ended = child_->Ended(&end);
    if (!ended)
      usleep(100000);
  }
  if (!ended) {
    ADD_FAILURE() << "the program did not end within " << timeoutSeconds << " s";
    end = child_->Wait(0);
  }
  // The slave stays open here, so what the child wrote is still waiting.
  while (Drain(0)) {
  }
  // Filled in last, because the result of Wait replaces the whole of end.
  end.out = output_;
  return end;
}
