#include "terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

namespace {

bool Readable(int fd, int timeoutMs) {
  struct pollfd entry = {fd, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) > 0;
}

// Appends what fd holds now; false when it has nothing more to give.
bool Drain(int fd, std::string* into) {
  char buffer[4096];
  ssize_t count = read(fd, buffer, sizeof buffer);
  if (count <= 0)
    return false;
  into->append(buffer, static_cast<size_t>(count));
  return true;
}

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& argv, const Options& options) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << errno;
    return;
  }
  tcgetattr(slave_, &initial);
  child_ = fork();
  if (child_ == 0) {
    close(master_);
    login_tty(slave_);
    for (const auto& [name, value] : options.env)
      setenv(name.c_str(), value.c_str(), 1);
    if (!options.stdoutFile.empty()) {
      int file = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(file, STDOUT_FILENO);
    }
    Exec(argv);
  }
}

TerminalSession::~TerminalSession() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  HangUp();
  close(slave_);
}

struct termios TerminalSession::Settings() const {
  struct termios now {};
  tcgetattr(slave_, &now);
  return now;
}

bool TerminalSession::WaitForRawMode() const {
  for (int waited = 0; waited < 10000; ++waited) {
    if ((Settings().c_lflag & ICANON) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

void TerminalSession::Type(const std::string& bytes) const {
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string TerminalSession::ReadUntil(const std::string& text, int patienceMs) {
  while (master_ >= 0 && output_.find(text) == std::string::npos) {
    if (!Readable(master_, patienceMs) || !Drain(master_, &output_))
      break;
  }
  return output_;
}

void TerminalSession::Signal(int signal) const {
  kill(child_, signal);
}

void TerminalSession::HangUp() {
  if (master_ >= 0)
    close(master_);
  master_ = -1;
}

SessionEnd TerminalSession::Finish(int timeoutSeconds) {
  SessionEnd end{-1, ""};
  for (int tenth = 0; child_ > 0 && tenth < timeoutSeconds * 10; ++tenth) {
    // What the program writes meanwhile must not fill the terminal and stop it.
    while (master_ >= 0 && Readable(master_, 0) && Drain(master_, &output_)) {
    }
    if (waitpid(child_, &end.status, WNOHANG) == child_)
      child_ = -1;
    else
      usleep(100000);
  }
  if (child_ > 0) {
    ADD_FAILURE() << "the program did not end within " << timeoutSeconds << " s";
    end.status = -1;
  }
  // The slave stays open here, so what the child wrote is still waiting.
  while (master_ >= 0 && Readable(master_, 0) && Drain(master_, &output_)) {
  }
  end.output = output_;
  return end;
}
