// qxemu: the terminal adapter model on a pseudo-terminal, in real time. Prints
// the device path on the first line of standard output; in the background,
// its pid on standard error.
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "idle_watch.h"
#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "qxemu_options.h"
#include "terminal_adapter.h"

namespace {

PtyRunner* runningRunner = nullptr;

void StopOnSignal(int) {
  if (runningRunner)
    runningRunner->Stop();
}

bool Save(const TerminalAdapter& adapter, const std::string& path) {
  if (adapter.files().empty())
    return false;
  const std::vector<uint8_t>& data = adapter.files().front().data;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// A command line as the report shows it: what follows a password command is
// never printed.
std::string Shown(const std::string& line) {
  for (const std::string secret : {"%P1=", "%p1=", "$Y=", "$y="}) {
    size_t at = line.find(secret);
    if (at != std::string::npos)
      return line.substr(0, at + secret.size()) + "...";
  }
  return line;
}

void Report(const TerminalAdapter& adapter) {
  for (const std::string& line : adapter.commandLines())
    std::cerr << "qxemu: command " << Shown(line) << "\n";
  for (const ReceivedFile& file : adapter.files()) {
    std::cerr << "qxemu: received " << file.header.name << ", " << file.data.size() << " bytes";
    if (file.firstBlockUs >= 0 && file.endUs >= 0)
      std::cerr << ", " << std::fixed << std::setprecision(3)
                << double(file.endUs - file.firstBlockUs) / 1e6
                << " s from the first data block to the end of the file";
    std::cerr << "\n";
  }
  std::cerr << "qxemu: batch " << (adapter.batchComplete() ? "complete" : "not complete")
            << (adapter.cancelSeen() ? ", cancelled by the sender" : "")
            << (adapter.receiverCancelled() ? ", cancelled by the adapter" : "") << "\n";
}

// Forks a child that carries on with the device, and ends the parent once
// the path is told, so that a script's $(qxemu --background) returns with
// it. The child leaves the terminal's session, and standard output, which
// the caller reads to its end; its report goes to standard error unless that
// is a terminal, where the caller's next program draws.
bool Background(const std::string& path) {
  std::cout.flush();
  pid_t child = fork();
  if (child < 0) {
    std::perror("qxemu: fork");
    return false;
  }
  if (child > 0) {
    std::cout << path << std::endl;
    std::cerr << "qxemu: running as process " << child << "; kill " << child << " stops it\n";
    std::_Exit(0);
  }
  setsid();
  int none = open("/dev/null", O_RDWR);
  dup2(none, STDIN_FILENO);
  dup2(none, STDOUT_FILENO);
  if (isatty(STDERR_FILENO))
    dup2(none, STDERR_FILENO);
  if (none > STDERR_FILENO)
    close(none);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << QxemuUsage();
    return 0;
  }
  QxemuOptions options;
  std::string error;
  if (!ParseQxemuOptions(args, options, error)) {
    std::cerr << "qxemu: " << error << "\n" << QxemuUsage();
    return 2;
  }

  PseudoTerminal pty(PseudoTerminal::ForLinePeer());
  // Where the processes of other users are hidden, group tty and mode 0620,
  // which a new pseudo-terminal may get, mark a login's terminal.
  struct stat info;
  if (fstat(pty.slave(), &info) == 0 && (info.st_mode & 07777) == 0620)
    fchmod(pty.slave(), 0600);
  // Locked before the path is told, so that nobody finds it free meanwhile.
  if (options.hold && flock(pty.slave(), LOCK_EX | LOCK_NB) != 0) {
    std::perror("qxemu: flock");
    return 1;
  }
  if (!options.background)
    std::cout << pty.path() << std::endl;
  if (!options.linkPath.empty()) {
    unlink(options.linkPath.c_str());
    if (symlink(pty.path().c_str(), options.linkPath.c_str()) != 0) {
      std::perror(("qxemu: " + options.linkPath).c_str());
      return 1;
    }
  }
  if (options.background && !Background(pty.path())) {
    if (!options.linkPath.empty())
      unlink(options.linkPath.c_str());
    return 1;
  }

  TerminalAdapter adapter(options.settings);
  PtyRunner runner(pty.master(), adapter,
                   options.lineSpeed ? PtyRunner::ByteNsAt(options.lineRatePercent) : 0,
                   options.drainJitterMs * 1000000);
  runningRunner = &runner;
  for (int signal : {SIGINT, SIGTERM, SIGHUP})
    std::signal(signal, StopOnSignal);

  // The program goes on talking after that answer (the rest of its poll, a
  // second identification, its close), so the linger counts from the last
  // command line.
  int64_t quietSinceUs = -1;
  size_t linesSeen = 0;
  std::unique_ptr<IdleWatch> idle;
  if (options.background && options.idleExitMs > 0)
    idle = std::make_unique<IdleWatch>(pty.path(), std::chrono::milliseconds(options.idleExitMs));
  bool idleEnd = false;
  auto done = [&] {
    if (idle != nullptr && idle->Idle()) {
      idleEnd = true;
      return true;
    }
    if (!options.exitAfterRestart || !adapter.answeredAfterRestart())
      return false;
    if (quietSinceUs < 0 || adapter.commandLines().size() != linesSeen) {
      quietSinceUs = runner.NowUs();
      linesSeen = adapter.commandLines().size();
    }
    return runner.NowUs() - quietSinceUs >= int64_t(options.lingerMs) * 1000;
  };
  PtyRunner::End end = runner.Run(done);
  runningRunner = nullptr;
  if (idleEnd)
    std::cerr << "qxemu: no program had " << pty.path() << " open for " << options.idleExitMs
              << " ms; exiting\n";

  if (!options.linkPath.empty())
    unlink(options.linkPath.c_str());
  Report(adapter);
  if (!options.savePath.empty() && !Save(adapter, options.savePath))
    std::cerr << "qxemu: nothing saved to " << options.savePath << "\n";
  return end == PtyRunner::End::kDeviceError ? 1 : 0;
}
