#include "console_probe_session.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

namespace {

// Guards against a hung child; no test depends on how long anything takes.
constexpr int kPatienceMs = 10000;

[[noreturn]] void RunProbe(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = QX_CONSOLE_PROBE;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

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

}  // namespace

PtyProbe::PtyProbe(const std::vector<std::string>& arguments, const std::string& stdoutFile) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << errno;
    return;
  }
  tcgetattr(slave_, &initial);
  child_ = fork();
  if (child_ == 0) {
    close(master_);
    login_tty(slave_);
    if (!stdoutFile.empty()) {
      int file = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(file, STDOUT_FILENO);
    }
    RunProbe(arguments);
  }
}

PtyProbe::~PtyProbe() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  close(master_);
  close(slave_);
}

struct termios PtyProbe::Settings() const {
  struct termios now {};
  tcgetattr(slave_, &now);
  return now;
}

bool PtyProbe::WaitForRawMode() const {
  for (int waited = 0; waited < kPatienceMs; ++waited) {
    if ((Settings().c_lflag & ICANON) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

void PtyProbe::Type(const std::string& bytes) const {
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string PtyProbe::ReadUntil(const std::string& text) {
  while (output_.find(text) == std::string::npos) {
    if (!Readable(master_, kPatienceMs) || !Drain(master_, &output_))
      break;
  }
  return output_;
}

void PtyProbe::Signal(int signal) const {
  kill(child_, signal);
}

ProbeEnd PtyProbe::Finish() {
  ProbeEnd end{-1, ""};
  waitpid(child_, &end.status, 0);
  child_ = -1;
  // The slave stays open here, so what the child wrote is still waiting.
  while (Readable(master_, 0) && Drain(master_, &output_)) {
  }
  end.output = output_;
  return end;
}

ProbeEnd RunProbeOnPipes(const std::vector<std::string>& arguments, const std::string& input) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);
  pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: nothing reaches the one running the tests
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(out[0]);
    close(out[1]);
    RunProbe(arguments);
  }
  close(in[0]);
  close(out[1]);
  ProbeEnd end{-1, ""};
  while (Readable(out[0], kPatienceMs) && Drain(out[0], &end.output)) {
  }
  close(out[0]);
  waitpid(child, &end.status, 0);
  return end;
}

std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind(prefix, 0) == 0)
      lines.push_back(line);
  }
  return lines;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}
