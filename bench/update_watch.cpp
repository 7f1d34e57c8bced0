// One whole update by the real program, watched from both ends on one clock:
// the program runs on a terminal of its own, the adapter model on a
// pseudo-terminal in this process, driven as qxemu drives it. Reports how
// long the update took, what the program cost, how fast the file went over
// the line, and how closely the screen and the keyboard follow the line.
//
//   update_watch QUENDRIX FILE_BYTES [--line-speed] [--escape-at PERCENT]
//                [--via rfc2217|socket [--delay-ms N]]
//
// FILE_BYTES is the size of the whole update file, its keyword header
// included. With --via the program reaches the adapter through ser2net on
// 127.0.0.1, and with --delay-ms through a relay that adds N ms each way.
// Prints one line of name=value pairs; times are in seconds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "delay_proxy.h"
#include "keyboard.h"
#include "line_peer.h"
#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "terminal_adapter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kHeader[] =
    "METHOD: QUENDRIX YG\r\nPRODUCT: QX-ISDN TA\r\nBOARDID: 7\r\nCPUID: 186\r\nVERSION: 3D\r\n"
    "\x1a\r\n";
constexpr int kPollMs = 20;
constexpr int kSampleEvery = 10;  // polls between two looks at the peak size
constexpr int kRunLimitSeconds = 600;

struct Options {
  std::string program;
  size_t fileBytes = 0;
  bool lineSpeed = false;
  int escapeAt = -1;  // the percentage at which Escape is typed; -1: never
  std::string via;    // rfc2217 or socket: through ser2net; empty: on the device
  int delayMs = 0;
};

struct Watched {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKib = 0;
  Clock::time_point hundredShown{};
  Clock::time_point escapeTyped{};
  bool sawHundred = false;
  bool typedEscape = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 3)
    return false;
  options.program = argv[1];
  options.fileBytes = std::strtoull(argv[2], nullptr, 10);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--line-speed") == 0)
      options.lineSpeed = true;
    else if (std::strcmp(argv[i], "--escape-at") == 0 && i + 1 < argc)
      options.escapeAt = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--via") == 0 && i + 1 < argc)
      options.via = argv[++i];
    else if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc)
      options.delayMs = std::atoi(argv[++i]);
    else
      return false;
  }
  if (!options.via.empty() && options.via != "rfc2217" && options.via != "socket")
    return false;
  return options.fileBytes > sizeof kHeader;
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<struct sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, ":%04X 00000000:0000 0A", port);
  std::string line;
  while (std::getline(table, line)) {
    if (line.find(wanted) != std::string::npos)
      return true;
  }
  return false;
}

// ser2net in the foreground in front of the device; its pid once it
// listens on port, -1 when it does not.
pid_t StartSer2net(const std::string& dir, const std::string& via, const std::string& device,
                   int port) {
  const std::string config = dir + "/ser2net.yaml";
  std::ofstream(config) << "connection: &adapter\n  accepter: "
                        << (via == "rfc2217" ? "telnet(rfc2217)," : "") << "tcp,127.0.0.1," << port
                        << "\n  connector: serialdev," << device << ",19200n81,local\n";
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execl("/usr/sbin/ser2net", "ser2net", "-n", "-d", "-c", config.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int tries = 0; child > 0 && tries < 500; ++tries) {
    if (Listening(port))
      return child;
    usleep(10000);
  }
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return -1;
}

// The update file: the keyword header, then image bytes up to the size asked.
std::string WriteUpdateFile(const std::string& dir, size_t fileBytes) {
  const std::string path = dir + "/UPDATE.QX";
  std::string contents(kHeader, sizeof kHeader - 1);
  std::mt19937 random(42);
  while (contents.size() < fileBytes)
    contents += static_cast<char>(random());
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

double Between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Runs the program on a new terminal until it ends, reading what it shows.
Watched RunOnTerminal(const Options& options, const std::string& device, const std::string& file) {
  Watched watched;
  int master = -1;
  struct winsize size = {25, 80, 0, 0};
  const Clock::time_point started = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0)
    return watched;
  if (child == 0) {
    setenv("QUENDRIX_COM2", device.c_str(), 1);
    execl(options.program.c_str(), options.program.c_str(), "/C2", file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string escapeAfter =
      options.escapeAt >= 0 ? " " + std::to_string(options.escapeAt) + "%" : "";
  std::string shown;
  struct rusage usage {};
  int status = 0;
  for (int polls = 0;; ++polls) {
    pollfd entry{master, POLLIN, 0};
    poll(&entry, 1, kPollMs);
    char buffer[4096];
    const ssize_t got = (entry.revents & POLLIN) ? read(master, buffer, sizeof buffer) : 0;
    const Clock::time_point now = Clock::now();
    if (got > 0) {
      const size_t from = shown.size() < 8 ? 0 : shown.size() - 8;
      shown.append(buffer, static_cast<size_t>(got));
      if (!watched.sawHundred && shown.find(" 100%", from) != std::string::npos) {
        watched.sawHundred = true;
        watched.hundredShown = now;
      }
      if (!escapeAfter.empty() && !watched.typedEscape &&
          shown.find(escapeAfter, from) != std::string::npos) {
        const char escape = KEY_ESCAPE;
        watched.typedEscape = write(master, &escape, 1) == 1;
        watched.escapeTyped = Clock::now();
      }
    }
    if (polls % kSampleEvery == 0)
      watched.peakKib = std::max(watched.peakKib, PeakKib(child));
    // The terminal hangs up as the program closes it on its way out.
    const bool hungUp = got <= 0 && (entry.revents & (POLLHUP | POLLERR)) != 0;
    if (wait4(child, &status, hungUp ? 0 : WNOHANG, &usage) == child)
      break;
    if (Between(started, now) > kRunLimitSeconds) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      break;
    }
  }
  watched.wallSeconds = Between(started, Clock::now());
  watched.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  watched.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  return watched;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: update_watch QUENDRIX FILE_BYTES [--line-speed] [--escape-at PERCENT]\n"
                 "                    [--via rfc2217|socket [--delay-ms N]]\n");
    return 2;
  }
  const std::string dir = MakeScratchDir("quendrix-watch");
  if (dir.empty())
    return 1;
  const std::string file = WriteUpdateFile(dir, options.fileBytes);

  TerminalAdapter adapter;
  PseudoTerminal pty(PseudoTerminal::ForLinePeer());
  PtyRunner runner(pty.master(), adapter, options.lineSpeed ? kLineByteNs : 0);
  std::thread line([&] { runner.Run(); });
  std::string port = pty.path();
  pid_t server = -1;
  std::unique_ptr<DelayProxy> relay;
  if (!options.via.empty()) {
    const int serverPort = FreePort();
    server = StartSer2net(dir, options.via, pty.path(), serverPort);
    if (server < 0) {
      std::fprintf(stderr, "update_watch: ser2net did not start\n");
      runner.Stop();
      line.join();
      return 1;
    }
    int reached = serverPort;
    if (options.delayMs > 0) {
      relay = std::make_unique<DelayProxy>(serverPort, options.delayMs);
      reached = relay->port();
    }
    port = options.via + "://127.0.0.1:" + std::to_string(reached);
  }
  const Watched watched = RunOnTerminal(options, port, file);
  relay.reset();
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  runner.Stop();
  line.join();
  RemoveScratchDir(dir);

  auto adapterTime = [&](int64_t us) { return runner.origin() + std::chrono::microseconds(us); };
  std::printf("status=%d wall_seconds=%.3f cpu_seconds=%.4f peak_rss_kib=%ld", watched.status,
              watched.wallSeconds, watched.cpuSeconds, watched.peakKib);
  if (!adapter.files().empty()) {
    const ReceivedFile& got = adapter.files().front();
    if (got.firstBlockUs >= 0 && got.endUs > got.firstBlockUs)
      std::printf(" payload_bytes_per_second=%.2f",
                  static_cast<double>(got.data.size()) * 1e6 /
                      static_cast<double>(got.endUs - got.firstBlockUs));
    if (watched.sawHundred && got.lastBlockUs >= 0)
      std::printf(" hundred_to_last_block_seconds=%.4f",
                  Between(watched.hundredShown, adapterTime(got.lastBlockUs)));
  }
  if (watched.typedEscape && adapter.cancelSeenUs() >= 0)
    std::printf(" escape_to_cancel_seconds=%.4f",
                Between(watched.escapeTyped, adapterTime(adapter.cancelSeenUs())));
  std::printf("\n");
  return 0;
}
