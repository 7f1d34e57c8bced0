// Whole updates by the real program, watched from both ends on one clock:
// the program runs on a terminal of its own, the adapter model on a
// pseudo-terminal in this process, driven as qxemu drives it. Reports how
// long the update took, what the program cost, how fast the file went over
// the line and how much of the transfer the line stood idle, and how closely
// the screen and the keyboard follow the line.
//
//   update_watch QUENDRIX FILE_BYTES [--line-speed [--line-rate PERCENT] [--drain-jitter-ms N]]
//                [--escape-at PERCENT] [--count N]
//                [--via rfc2217|socket [--delay-ms N] [--server-address IP]]
//
// FILE_BYTES is the size of the whole update file, its keyword header
// included. With --count, N updates run at once, each against an adapter of
// its own, and the line reports the whole: the seconds from their common
// start to the last one's end, the CPU of all the programs per update and
// the idlest line. With --via the program reaches the adapter through
// ser2net on 127.0.0.1 (or on IP, an address of a network namespace that this
// tool runs in), and with --delay-ms through a relay that adds N ms
// each way. --line-rate runs the adapter's line at PERCENT of 19200 baud,
// --drain-jitter-ms lets its drain of the program's bytes wander up to N ms
// ahead of and behind the line. Prints one line of name=value pairs; times
// are in seconds; the spinner's pace is its frames a second from the first
// percentage to " 100%".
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

#include <algorithm>
#include <cctype>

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
#include "local_ports.h"
#include "delay_proxy.h"
#include "keyboard.h"
#include "line_peer.h"
#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "terminal_adapter.h"
#include "ymodem_bytes.h"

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
  double lineRate = 100;
  int drainJitterMs = 0;
  int escapeAt = -1;  // the percentage at which Escape is typed; -1: never
  int count = 1;
  std::string via;  // rfc2217 or socket: through ser2net; empty: on the device
  int delayMs = 0;
  std::string serverAddress = "127.0.0.1";
};

struct Watched {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKib = 0;
  Clock::time_point firstPercentShown{};
  Clock::time_point hundredShown{};
  int spinnerFrames = 0;  // from the first percentage to " 100%"
  Clock::time_point escapeTyped{};
  Clock::time_point ended{};
  bool sawPercent = false;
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
    else if (std::strcmp(argv[i], "--line-rate") == 0 && i + 1 < argc)
      options.lineRate = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--drain-jitter-ms") == 0 && i + 1 < argc)
      options.drainJitterMs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--escape-at") == 0 && i + 1 < argc)
      options.escapeAt = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
      options.count = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--via") == 0 && i + 1 < argc)
      options.via = argv[++i];
    else if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc)
      options.delayMs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--server-address") == 0 && i + 1 < argc)
      options.serverAddress = argv[++i];
    else
      return false;
  }
  if (!options.via.empty() && options.via != "rfc2217" && options.via != "socket")
    return false;
  return options.fileBytes > sizeof kHeader && options.count >= 1 && options.lineRate >= 50 &&
         options.lineRate <= 200;
}

// ser2net in the foreground in front of the device; its pid once it
// listens on port, -1 when it does not.
pid_t StartSer2net(const std::string& dir, const std::string& via, const std::string& address,
                   const std::string& device, int port) {
  const std::string config = dir + "/ser2net-" + std::to_string(port) + ".yaml";
  std::ofstream(config) << "connection: &adapter\n  accepter: "
                        << (via == "rfc2217" ? "telnet(rfc2217)," : "") << "tcp," << address << ","
                        << port << "\n  connector: serialdev," << device << ",19200n81,local\n";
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

// The spinner's frames in shown[from, to): each is drawn alone after a
// cursor move, and the cursor goes back (a carriage return or a control
// sequence) right after it.
int SpinnerFrames(const std::string& shown, size_t from, size_t to) {
  int frames = 0;
  for (size_t i = from + 1; i + 1 < to; ++i) {
    const bool frame = shown[i] != '\0' && std::strchr("-\\|/", shown[i]) != nullptr &&
                       (shown[i + 1] == '\r' || shown[i + 1] == '\x1b') &&
                       std::isalpha(static_cast<unsigned char>(shown[i - 1]));
    frames += frame ? 1 : 0;
  }
  return frames;
}

double Between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Runs the program on a new terminal until it ends, reading what it shows.
Watched RunOnTerminal(const Options& options, const std::string& device, const std::string& file) {
  Watched watched;
  int master = -1;
  struct winsize size = {25, 80, 0, 0};
  // Made before the fork: the child of a process with other threads may only exec.
  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry)
    settings.emplace_back(*entry);
  settings.push_back("QUENDRIX_COM2=" + device);
  std::vector<char*> environment;
  for (std::string& entry : settings)
    environment.push_back(entry.data());
  environment.push_back(nullptr);
  const Clock::time_point started = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0)
    return watched;
  if (child == 0) {
    execle(options.program.c_str(), options.program.c_str(), "/C2", file.c_str(),
           static_cast<char*>(nullptr), environment.data());
    _exit(127);
  }
  const std::string escapeAfter =
      options.escapeAt >= 0 ? " " + std::to_string(options.escapeAt) + "%" : "";
  std::string shown;
  size_t spinFrom = 0;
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
      if (!watched.sawPercent && shown.find('%', from) != std::string::npos) {
        watched.sawPercent = true;
        watched.firstPercentShown = now;
        spinFrom = shown.find('%', from);
      }
      if (!watched.sawHundred && shown.find(" 100%", from) != std::string::npos) {
        watched.sawHundred = true;
        watched.hundredShown = now;
        watched.spinnerFrames = SpinnerFrames(shown, spinFrom, shown.find(" 100%", from));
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
  watched.ended = Clock::now();
  watched.wallSeconds = Between(started, watched.ended);
  watched.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  watched.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(master);
  return watched;
}

// The adapter model as qxemu runs it: it runs the firmware it is sent.
AdapterSettings RunsWhatItGets() {
  AdapterSettings settings;
  settings.revisionFromFile = true;
  return settings;
}

// One update's line: the adapter model on a pseudo-terminal of its own, the
// thread that carries the line and the thread that watches the program.
struct Line {
  explicit Line(const Options& options)
      : adapter(RunsWhatItGets()),
        pty(PseudoTerminal::ForLinePeer()),
        runner(pty.master(), adapter, options.lineSpeed ? PtyRunner::ByteNsAt(options.lineRate) : 0,
               int64_t{options.drainJitterMs} * 1000000) {}
  TerminalAdapter adapter;
  PseudoTerminal pty;
  PtyRunner runner;
  std::thread carrier;
  std::thread watcher;
  Watched watched;
  // What the program opens: the pseudo-terminal, or ser2net in front of it,
  // reached through the relay when one adds latency.
  std::string port;
  pid_t server = -1;
  std::unique_ptr<DelayProxy> relay;

  ~Line() {
    relay.reset();
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
};

// Puts ser2net, and the relay when asked, between the program and the
// line's adapter; false when ser2net does not start.
bool Serve(const Options& options, const std::string& dir, Line& line) {
  line.port = line.pty.path();
  if (options.via.empty())
    return true;
  const int serverPort = FreePort();
  // The relay reaches the server on this machine.
  const std::string address =
      options.delayMs > 0 ? std::string("127.0.0.1") : options.serverAddress;
  line.server = StartSer2net(dir, options.via, address, line.pty.path(), serverPort);
  if (line.server < 0)
    return false;
  int reached = serverPort;
  if (options.delayMs > 0) {
    line.relay = std::make_unique<DelayProxy>(serverPort, options.delayMs);
    reached = line.relay->port();
  }
  line.port = options.via + "://" + address + ":" + std::to_string(reached);
  return true;
}

// The share of the transfer, from the first data block's start to the EOT,
// in which the line carried no byte: the span less the line time of the
// blocks and the EOT on that line, as the sender frames them.
double IdleShare(const TerminalAdapter& adapter, int64_t byteNs) {
  if (adapter.files().empty())
    return 1;
  const ReceivedFile& got = adapter.files().front();
  if (got.firstBlockUs < 0 || got.endUs <= got.firstBlockUs)
    return 1;
  int64_t carried = 1;  // the EOT
  for (int64_t left = static_cast<int64_t>(got.data.size()); left > 0;) {
    const int64_t size =
        left > YMODEM_LARGE_BLOCK - YMODEM_SMALL_BLOCK ? YMODEM_LARGE_BLOCK : YMODEM_SMALL_BLOCK;
    carried += YMODEM_BLOCK_HEAD + size + YMODEM_CRC_SIZE;
    left -= size;
  }
  const double span = static_cast<double>(got.endUs - got.firstBlockUs) * 1000;
  return std::max(0.0, 1 - static_cast<double>(carried * byteNs) / span);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: update_watch QUENDRIX FILE_BYTES [--line-speed [--line-rate PERCENT] "
                 "[--drain-jitter-ms N]]\n"
                 "                    [--escape-at PERCENT] [--count N] [--via rfc2217|socket "
                 "[--delay-ms N]\n"
                 "                    [--server-address IP]]\n");
    return 2;
  }
  // Each update holds a handful of descriptors.
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const std::string dir = MakeScratchDir("quendrix-watch");
  if (dir.empty())
    return 1;
  const std::string file = WriteUpdateFile(dir, options.fileBytes);

  std::vector<std::unique_ptr<Line>> lines;
  for (int i = 0; i < options.count; ++i)
    lines.push_back(std::make_unique<Line>(options));
  for (auto& line : lines) {
    if (!Serve(options, dir, *line)) {
      std::fprintf(stderr, "update_watch: ser2net did not start\n");
      lines.clear();
      RemoveScratchDir(dir);
      return 1;
    }
  }
  for (auto& line : lines)
    line->carrier = std::thread([&line] { line->runner.Run(); });
  const Clock::time_point started = Clock::now();
  for (auto& line : lines)
    line->watcher = std::thread(
        [&line, &options, &file] { line->watched = RunOnTerminal(options, line->port, file); });
  for (auto& line : lines) {
    line->watcher.join();
    line->runner.Stop();
    line->carrier.join();
  }
  RemoveScratchDir(dir);

  if (options.count > 1) {
    int status = 0;
    double cpu = 0;
    double idlest = 0;
    Clock::time_point last = started;
    for (auto& line : lines) {
      if (line->watched.status != 0)
        status = line->watched.status;
      cpu += line->watched.cpuSeconds;
      last = std::max(last, line->watched.ended);
      idlest = std::max(idlest, IdleShare(line->adapter, PtyRunner::ByteNsAt(options.lineRate)));
    }
    std::printf(
        "status=%d count=%d wall_seconds=%.3f cpu_seconds_per_update=%.4f "
        "idlest_line_percent=%.4f\n",
        status, options.count, Between(started, last), cpu / options.count, 100 * idlest);
    return 0;
  }
  const Line& line = *lines.front();
  const Watched& watched = line.watched;
  auto adapterTime = [&](int64_t us) {
    return line.runner.origin() + std::chrono::microseconds(us);
  };
  std::printf("status=%d wall_seconds=%.3f cpu_seconds=%.4f peak_rss_kib=%ld", watched.status,
              watched.wallSeconds, watched.cpuSeconds, watched.peakKib);
  if (!line.adapter.files().empty()) {
    const ReceivedFile& got = line.adapter.files().front();
    if (got.firstBlockUs >= 0 && got.endUs > got.firstBlockUs)
      std::printf(" payload_bytes_per_second=%.2f idle_percent=%.4f",
                  static_cast<double>(got.data.size()) * 1e6 /
                      static_cast<double>(got.endUs - got.firstBlockUs),
                  100 * IdleShare(line.adapter, PtyRunner::ByteNsAt(options.lineRate)));
    if (watched.sawHundred && got.lastBlockUs >= 0)
      std::printf(" hundred_to_last_block_seconds=%.4f",
                  Between(watched.hundredShown, adapterTime(got.lastBlockUs)));
    if (watched.sawHundred && watched.hundredShown > watched.firstPercentShown)
      std::printf(" spinner_frames_per_second=%.2f",
                  watched.spinnerFrames / Between(watched.firstPercentShown, watched.hundredShown));
  }
  if (watched.typedEscape && line.adapter.cancelSeenUs() >= 0)
    std::printf(" escape_to_cancel_seconds=%.4f",
                Between(watched.escapeTyped, adapterTime(line.adapter.cancelSeenUs())));
  std::printf("\n");
  return 0;
}
