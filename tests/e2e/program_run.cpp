/*
 * Forks and execs a program and gathers what it did. A run to the end sends output to temporary
 * files, waits with a limit, then reads the files and deletes them. A background run reads the
 * first line through a pipe and keeps the pid until the program is waited for or ended.
 */
#include "program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached when execv fails; _exit skips the exit handlers and the stdio buffers that the fork
  // copied from the test.
  _exit(127);
}

// Waits up to the limit; kills the process after it.
int WaitFor(pid_t pid, int timeoutSeconds) {
  for (int tenth = 0; tenth < timeoutSeconds * 10; ++tenth) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(100000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ProgramResult RunProgram(const ProgramLaunch& launch) {
  char outPath[] = "/tmp/quendrix-e2e-out-XXXXXX";
  char errPath[] = "/tmp/quendrix-e2e-err-XXXXXX";
  int out = mkstemp(outPath);
  int err = mkstemp(errPath);
  int input[2];
  int gone[2];
  if (out < 0 || err < 0 || pipe(input) != 0 || pipe(gone) != 0)
    return {};
  // With the read end closed before the fork, neither process holds a reader, so a child whose
  // output goes to gone[1] meets a broken pipe when it writes.
  close(gone[0]);
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : launch.env)
      setenv(name.c_str(), value.c_str(), 1);
    dup2(input[0], STDIN_FILENO);
    dup2(launch.readerGone ? gone[1] : out, STDOUT_FILENO);
    // Comes after the line for standard output, because STDOUT_FILENO must already name the place
    // that the errors are to follow.
    dup2(launch.errorsToOutput ? STDOUT_FILENO : err, STDERR_FILENO);
    close(input[1]);
    Exec(launch.argv);
  }
  close(input[0]);
  close(gone[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!launch.input.empty() && write(input[1], launch.input.data(), launch.input.size()) < 0) {
    perror("input");
  }
  close(input[1]);
  ProgramResult result;
  result.status = WaitFor(pid, launch.timeoutSeconds);
  close(out);
  close(err);
  result.out = ReadWhole(outPath);
  result.err = ReadWhole(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::string& errorFile) {
  int lines[2];
  if (pipe(lines) != 0)
    return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(lines[1], STDOUT_FILENO);
    close(lines[0]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    if (!errorFile.empty()) {
      int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(errors, STDERR_FILENO);
    }
    Exec(argv);
  }
  // If the parent kept its write end, the read below would never see the end of output from a
  // program that exits without a newline.
  close(lines[1]);
  char c;
  while (read(lines[0], &c, 1) == 1 && c != '\n')
    firstLine_ += c;
  // Kept open, so that later output does not end the program by SIGPIPE.
  lines_ = lines[0];
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (lines_ >= 0)
    close(lines_);
}

int BackgroundProgram::Wait(int timeoutSeconds) {
  if (pid_ <= 0)
    return -1;
  int status = WaitFor(pid_, timeoutSeconds);
  // The process is reaped; clearing the pid keeps the destructor from signalling a number that may
  // belong to another process by then.
  pid_ = -1;
  return status;
}
