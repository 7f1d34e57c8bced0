#include "child_process.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "argument_vector.h"
#include "fixtures.h"
#include "temp_path.h"

namespace {

constexpr uid_t kNobody = 65534;

// Runs in the child only, where no test can report a failure, so exit status 125 tells of it.
void Redirect(int target, const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0)
    _exit(125);
  dup2(fd, target);
  close(fd);
}

// The groups go first and the user last, since after setuid the process has no right left to
// change its groups. As _exit does not flush stdio, a body must flush what it printed or the
// capture misses it.
[[noreturn]] void Become(const Launch& launch) {
  if (launch.asNobody &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
    _exit(126);
  for (const auto& [name, value] : launch.env)
    setenv(name.c_str(), value.c_str(), 1);
  _exit(launch.argv.empty() ? launch.body() : ExecProgram(launch.argv));
}

void Collect(int status, ProcessEnd* end) {
  if (WIFEXITED(status))
    end->exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    end->signal = WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) {
  int input[2] = {-1, -1};
  int lines[2] = {-1, -1};
  int gone[2] = {-1, -1};
  const bool keep = launch.keepStreams;
  const bool inputPipe =
      !keep && !launch.keepInput && !launch.closeInput && launch.inputDevice.empty();
  const bool captureOut = !keep && !launch.closeOutput && launch.outputDevice.empty() &&
                          launch.outputFile.empty() && !launch.outputLines && !launch.readerGone;
  if (captureOut)
    outPath_ = MakeTempFile("quendrix-capture");
  if (!keep && launch.errorFile.empty() && !launch.errorsToOutput)
    errPath_ = MakeTempFile("quendrix-capture");
  if ((inputPipe && pipe(input) != 0) || (launch.outputLines && pipe(lines) != 0) ||
      (launch.readerGone && pipe(gone) != 0))
    return;
  if (launch.readerGone)
    close(gone[0]);
  // The input is in the pipe before the child runs, so that its first look at
  // standard input finds what the test gave it; only what the pipe cannot hold
  // follows after the fork.
  size_t written = 0;
  if (inputPipe) {
    signal(SIGPIPE, SIG_IGN);  // a child that never reads its input must not stop the test
    const int flags = fcntl(input[1], F_GETFL);
    fcntl(input[1], F_SETFL, flags | O_NONBLOCK);
    const ssize_t n =
        launch.input.empty() ? 0 : write(input[1], launch.input.data(), launch.input.size());
    written = n > 0 ? static_cast<size_t>(n) : 0;
    fcntl(input[1], F_SETFL, flags);
  }
  pid_ = fork();
  if (pid_ == 0) {
    if (launch.newSession)
      setsid();
    if (inputPipe) {
      dup2(input[0], STDIN_FILENO);
      close(input[0]);
      close(input[1]);
    } else if (!launch.inputDevice.empty()) {
      Redirect(STDIN_FILENO, launch.inputDevice, O_RDWR | O_NOCTTY);
    }
    if (captureOut)
      Redirect(STDOUT_FILENO, outPath_, O_WRONLY | O_TRUNC);
    else if (!launch.outputDevice.empty())
      Redirect(STDOUT_FILENO, launch.outputDevice, O_RDWR | O_NOCTTY);
    else if (!launch.outputFile.empty())
      Redirect(STDOUT_FILENO, launch.outputFile, O_WRONLY | O_CREAT | O_TRUNC);
    else if (launch.outputLines)
      dup2(lines[1], STDOUT_FILENO);
    else if (launch.readerGone)
      dup2(gone[1], STDOUT_FILENO);
    if (!errPath_.empty())
      Redirect(STDERR_FILENO, errPath_, O_WRONLY | O_TRUNC);
    else if (launch.errorsToOutput)
      dup2(STDOUT_FILENO, STDERR_FILENO);
    else if (!launch.errorFile.empty())
      Redirect(STDERR_FILENO, launch.errorFile, O_WRONLY | O_CREAT | O_TRUNC);
    for (int fd : {lines[0], lines[1], gone[1]}) {
      if (fd >= 0)
        close(fd);
    }
    if (launch.closeInput)
      close(STDIN_FILENO);
    if (launch.closeOutput)
      close(STDOUT_FILENO);
    Become(launch);
  }
  if (inputPipe) {
    close(input[0]);
    if (written < launch.input.size() &&
        write(input[1], launch.input.data() + written, launch.input.size() - written) < 0)
      perror("input");
    close(input[1]);
  }
  if (launch.outputLines) {
    close(lines[1]);
    // Kept open to the end, so that later output does not end the child by SIGPIPE.
    lines_ = lines[0];
  }
  if (launch.readerGone)
    close(gone[1]);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (lines_ >= 0)
    close(lines_);
  for (const std::string& path : {outPath_, errPath_}) {
    if (!path.empty())
      unlink(path.c_str());
  }
}

// Reads single bytes so that nothing after the line end is taken from the pipe. An unfinished last
// line is returned as it is.
std::string ChildProcess::ReadLine() {
  std::string line;
  char c;
  while (lines_ >= 0 && read(lines_, &c, 1) == 1 && c != '\n')
    line += c;
  return line;
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0)
    kill(pid_, signal);
}

bool ChildProcess::Ended(ProcessEnd* end) {
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    Collect(status, &collected_);
    pid_ = -1;
  }
  if (pid_ > 0)
    return false;
  end->exitCode = collected_.exitCode;
  end->signal = collected_.signal;
  if (!outPath_.empty())
    end->out = ReadWhole(outPath_);
  if (!errPath_.empty())
    end->err = ReadWhole(errPath_);
  return true;
}

ProcessEnd ChildProcess::Wait(int timeoutSeconds) {
  ProcessEnd end;
  // Short waits first, for the many children that end at once.
  const int64_t limitUs = static_cast<int64_t>(timeoutSeconds) * 1000000;
  // The steps double from 500 µs (500, 1000, 2000 and so on) up to 100 ms.
  for (int64_t waitedUs = 0, stepUs = 500; waitedUs < limitUs; waitedUs += stepUs) {
    if (Ended(&end))
      return end;
    usleep(static_cast<useconds_t>(stepUs));
    stepUs = std::min<int64_t>(stepUs * 2, 100000);
  }
  // One last look, then the kill. The status of a killed child is dropped, so exitCode stays -1
  // and signal 0, and only killed tells; with pid_ at -1, the second Ended just reads the
  // captures.
  if (!Ended(&end)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    end.killed = true;
    Ended(&end);
  }
  return end;
}

ProcessEnd RunProcess(const Launch& launch, int timeoutSeconds) {
  ChildProcess child(launch);
  return child.Wait(timeoutSeconds);
}

// Returns only when execv fails. No PATH search is made, so the first word must be a path.
int ExecProgram(const std::vector<std::string>& argv) {
  ArgumentVector words(argv);
  execv(words.Words()[0], words.Words());
  return 127;
}

ProcessEnd RunChild(const std::function<int()>& body, bool asNobody) {
  Launch launch;
  launch.body = body;
  launch.asNobody = asNobody;
  return RunProcess(launch);
}
