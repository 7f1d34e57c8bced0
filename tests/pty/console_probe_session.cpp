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

std::vector<std::string> ProbeArgv(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {QX_CONSOLE_PROBE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

[[noreturn]] void RunProbe(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = ProbeArgv(arguments);
  std::vector<char*> pointers;
  for (std::string& argument : argv)
    pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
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

PtyProbe::PtyProbe(const std::vector<std::string>& arguments, const std::string& stdoutFile)
    : TerminalSession(ProbeArgv(arguments), Options{{}, stdoutFile}) {}

SessionEnd RunProbeOnPipes(const std::vector<std::string>& arguments, const std::string& input) {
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
  SessionEnd end{-1, ""};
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
