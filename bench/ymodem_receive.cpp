// The far end of the sender benchmark: takes a YMODEM-g batch from the master
// side of a pseudo-terminal, checks every block and the file's bytes against
// the original, and reports the payload rate from the first data block to the
// EOT and what the sender cost. The sender runs as its child on the slave
// side, so the same receiver serves every sender it is given.
//
//   ymodem_receive ORIGINAL [--stdio] [--line-speed] -- COMMAND [ARGS...]
//
// "@TTY" in the arguments stands for the slave's path; with --stdio the
// child's standard input and output are the slave (otherwise /dev/null).
// Without --line-speed it reads as fast as it can; with it, no faster than a
// line at 19200 baud carries bytes, so that a sender which writes ahead waits
// in the pseudo-terminal as it would at a real port.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "argument_vector.h"
#include "bench_support.h"
#include "line_peer.h"
#include "pseudo_terminal.h"
#include "ymodem_bytes.h"
#include "ymodem_crc.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequestMs = 1000;
// sz may flush the device as it ends, dropping its end-of-batch block; once
// the EOT is answered the batch waits this long for it.
constexpr int kEndGraceMs = 2000;
constexpr size_t kLargeData = YMODEM_LARGE_BLOCK;
constexpr size_t kFraming = YMODEM_BLOCK_HEAD + YMODEM_CRC_SIZE;
// At line speed the line is taken this many bytes at a time.
constexpr int64_t kLineChunk = 64;

struct Stats {
  std::string name;
  int64_t length = -1;
  int64_t received = 0;
  int64_t largeBlocks = 0;
  int64_t smallBlocks = 0;
  Clock::time_point firstData{};
  Clock::time_point endOfFile{};
  bool ended = false;
  bool batchEnded = false;
};

class Receiver {
 public:
  // atEnd runs when the file's end has arrived, before it is answered, while
  // the sender still waits for the answer.
  Receiver(int fd, std::vector<uint8_t> original, std::function<void()> atEnd)
      : fd_(fd), original_(std::move(original)), atEnd_(std::move(atEnd)) {}

  const Stats& stats() const { return stats_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Takes what one read brought; false once the batch is over or broken.
  bool Take(const uint8_t* bytes, size_t count, Clock::time_point at) {
    for (size_t i = 0; i < count && !Over();) {
      if (blockFill_ == 0) {
        Boundary(bytes[i++], at);
        continue;
      }
      const size_t take = std::min(count - i, blockSize_ - blockFill_);
      std::memcpy(block_ + blockFill_, bytes + i, take);
      blockFill_ += take;
      i += take;
      if (blockFill_ == blockSize_)
        BlockDone();
    }
    return !Over();
  }

  bool AwaitingStart() const { return blockFill_ == 0 && phase_ != Phase::kData; }
  bool Over() const { return failed() || stats_.batchEnded; }
  void Ask(uint8_t byte) {
    if (write(fd_, &byte, 1) != 1)
      error_ = "cannot answer the sender";
  }

 private:
  enum class Phase { kHeader, kData, kEnd };

  void Boundary(uint8_t byte, Clock::time_point at) {
    if (byte == YMODEM_SOH || byte == YMODEM_STX) {
      blockSize_ = kFraming + (byte == YMODEM_STX ? kLargeData : YMODEM_SMALL_BLOCK);
      block_[0] = byte;
      blockFill_ = 1;
      if (phase_ == Phase::kData && stats_.largeBlocks + stats_.smallBlocks == 0)
        stats_.firstData = at;
      return;
    }
    if (byte == YMODEM_EOT && phase_ == Phase::kData) {
      stats_.endOfFile = at;
      stats_.ended = true;
      phase_ = Phase::kEnd;
      atEnd_();
      Ask(YMODEM_ACK);
      Ask(YMODEM_REQUEST_G);
      return;
    }
    if (byte == YMODEM_CAN)
      error_ = "the sender cancelled";
    else
      error_ = "a stray byte between blocks";
  }

  void BlockDone() {
    blockFill_ = 0;
    const size_t dataSize = blockSize_ - kFraming;
    const uint8_t number = block_[1];
    const uint8_t* data = block_ + YMODEM_BLOCK_HEAD;
    const uint16_t crc = YmodemCrc16(data, dataSize);
    if (static_cast<uint8_t>(number + block_[2]) != 0xFF || data[dataSize] != (crc >> 8) ||
        data[dataSize + 1] != (crc & 0xFF)) {
      error_ = "a damaged block";
      return;
    }
    if (phase_ != Phase::kData) {
      Header(number, data);
      return;
    }
    if (number != nextNumber_) {
      error_ = "a block out of order";
      return;
    }
    ++nextNumber_;
    (dataSize == kLargeData ? stats_.largeBlocks : stats_.smallBlocks)++;
    const int64_t left = stats_.length - stats_.received;
    const size_t payload = static_cast<size_t>(std::min<int64_t>(left, dataSize));
    if (std::memcmp(data, original_.data() + stats_.received, payload) != 0) {
      error_ = "data that differ from the original";
      return;
    }
    stats_.received += static_cast<int64_t>(payload);
  }

  void Header(uint8_t number, const uint8_t* data) {
    if (number != 0) {
      error_ = "a data block before the batch header";
      return;
    }
    if (phase_ == Phase::kEnd) {
      stats_.batchEnded = data[0] == 0;
      if (!stats_.batchEnded)
        error_ = "a second file";
      return;
    }
    stats_.name = reinterpret_cast<const char*>(data);
    const char* fields = reinterpret_cast<const char*>(data) + stats_.name.size() + 1;
    stats_.length = std::strtoll(fields, nullptr, 10);
    if (stats_.length != static_cast<int64_t>(original_.size())) {
      error_ = "a header whose length differs from the original's";
      return;
    }
    phase_ = Phase::kData;
    Ask(YMODEM_REQUEST_G);
  }

  int fd_;
  std::vector<uint8_t> original_;
  std::function<void()> atEnd_;
  Stats stats_;
  Phase phase_ = Phase::kHeader;
  uint8_t block_[kFraming + kLargeData] = {};
  size_t blockSize_ = 0;
  size_t blockFill_ = 0;
  uint8_t nextNumber_ = 1;
  std::string error_;
};

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

pid_t Spawn(std::vector<std::string> args, const std::string& tty, bool stdio) {
  for (std::string& arg : args) {
    if (arg == "@TTY")
      arg = tty;
  }
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  const int device = stdio ? open(tty.c_str(), O_RDWR | O_NOCTTY) : open("/dev/null", O_RDWR);
  dup2(device, STDIN_FILENO);
  dup2(device, STDOUT_FILENO);
  ArgumentVector argv(args);
  execvp(argv.Words()[0], argv.Words());
  std::perror(argv.Words()[0]);
  _exit(127);
}

// Reads until the batch is over, asking for it once a second while nothing
// comes and a block start is due. A read comes first and a wait only when it
// found nothing, as a receiver that keeps up does. At line speed a read takes
// a chunk once the line has carried the one before.
void Run(Receiver& receiver, int fd, bool lineSpeed) {
  static uint8_t buffer[1 << 16];
  receiver.Ask(YMODEM_REQUEST_G);
  Clock::time_point quietSince = Clock::now();
  Clock::time_point endAt{};
  Clock::time_point lineFree = quietSince;
  while (!receiver.Over()) {
    if (lineSpeed)
      std::this_thread::sleep_until(lineFree);
    const ssize_t got = read(fd, buffer, lineSpeed ? kLineChunk : sizeof buffer);
    const Clock::time_point now = Clock::now();
    if (got > 0) {
      lineFree = std::max(lineFree, now) + std::chrono::nanoseconds(got * kLineByteNs);
      const bool ended = receiver.stats().ended;
      receiver.Take(buffer, static_cast<size_t>(got), now);
      if (!ended && receiver.stats().ended)
        endAt = now;
      quietSince = now;
      continue;
    }
    if (got == 0 || errno != EAGAIN)
      return;
    if (receiver.stats().ended && now - endAt > std::chrono::milliseconds(kEndGraceMs))
      return;
    if (receiver.AwaitingStart() && now - quietSince > std::chrono::milliseconds(kRequestMs)) {
      receiver.Ask(YMODEM_REQUEST_G);
      quietSince = now;
    }
    pollfd entry{fd, POLLIN, 0};
    poll(&entry, 1, 100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: ymodem_receive ORIGINAL [--stdio] [--line-speed] -- COMMAND [ARGS...]\n");
    return 2;
  }
  int next = 2;
  const bool stdio = std::strcmp(argv[next], "--stdio") == 0;
  if (stdio)
    ++next;
  const bool lineSpeed = std::strcmp(argv[next], "--line-speed") == 0;
  if (lineSpeed)
    ++next;
  if (std::strcmp(argv[next++], "--") != 0 || next >= argc) {
    std::fprintf(stderr, "ymodem_receive: a command after -- is missing\n");
    return 2;
  }
  PseudoTerminal pty(PseudoTerminal::ForLinePeer());
  const pid_t child = Spawn(std::vector<std::string>(argv + next, argv + argc), pty.path(), stdio);
  long peakKib = 0;
  Receiver receiver(pty.master(), ReadFile(argv[1]), [&] { peakKib = PeakKib(child); });
  Run(receiver, pty.master(), lineSpeed);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);

  const Stats& stats = receiver.stats();
  if (receiver.failed() || !stats.ended || stats.received != stats.length) {
    std::fprintf(stderr, "ymodem_receive: %s after %lld of %lld bytes\n",
                 receiver.failed() ? receiver.error().c_str() : "no end of file",
                 static_cast<long long>(stats.received), static_cast<long long>(stats.length));
    return 1;
  }
  const double seconds = std::chrono::duration<double>(stats.endOfFile - stats.firstData).count();
  std::printf(
      "bytes=%lld seconds=%.6f bytes_per_second=%.0f blocks_1k=%lld blocks_128=%lld "
      "sender_status=%d sender_cpu_seconds=%.4f sender_peak_rss_kib=%ld\n",
      static_cast<long long>(stats.received), seconds,
      static_cast<double>(stats.received) / seconds, static_cast<long long>(stats.largeBlocks),
      static_cast<long long>(stats.smallBlocks), WIFEXITED(status) ? WEXITSTATUS(status) : -1,
      Seconds(usage.ru_utime) + Seconds(usage.ru_stime), peakKib);
  return 0;
}
