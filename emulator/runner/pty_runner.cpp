#include "pty_runner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kDoneCheckNs = 100000000;
constexpr int64_t kLongestWaitNs = 60000000000;
// Host bytes over which the drain moves from one offset to the next.
constexpr int64_t kWanderStretch = 512;

int64_t UsToNs(int64_t us) {
  // Times too large to multiply without overflow count as kNever.
  return us >= LinePeer::kNever / 1000 ? LinePeer::kNever : us * 1000;
}

// Waits for the descriptors until wakeNs on the runner's clock, finer than a millisecond:
// a byte on the line takes about half of one.
int WaitUntil(pollfd* fds, nfds_t count, int64_t nowNs, int64_t wakeNs) {
  if (wakeNs == LinePeer::kNever)
    return ppoll(fds, count, nullptr, nullptr);
  int64_t waitNs = std::clamp<int64_t>(wakeNs - nowNs, 0, kLongestWaitNs);
  timespec timeout = {static_cast<time_t>(waitNs / 1000000000),
                      static_cast<long>(waitNs % 1000000000)};
  return ppoll(fds, count, &timeout, nullptr);
}

}  // namespace

PtyRunner::PtyRunner(int fd, LinePeer& peer, int64_t byteNs, int64_t wanderNs)
    : fd_(fd),
      peer_(peer),
      byteNs_(byteNs),
      wanderNs_(byteNs > 0 ? wanderNs : 0),
      stretchByteNs_(byteNs),
      random_(std::random_device{}()),
      origin_(std::chrono::steady_clock::now()) {
  if (pipe(wake_) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  for (int end : wake_)
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
}

int64_t PtyRunner::ByteNsAt(double percent) {
  return std::llround(static_cast<double>(kLineByteNs) * 100 / percent);
}

PtyRunner::~PtyRunner() {
  close(wake_[0]);
  close(wake_[1]);
}

int64_t PtyRunner::NowNs() const {
  auto elapsed = std::chrono::steady_clock::now() - origin_;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
}

int64_t PtyRunner::NowUs() const {
  return NowNs() / 1000;
}

// Fit for a signal handler, as write may be called there. The byte stays in the pipe, so a stop
// between Run's check of stop_ and its ppoll still wakes it.
void PtyRunner::Stop() {
  stop_ = true;
  char wake = 1;
  ssize_t ignored = write(wake_[1], &wake, 1);
  (void)ignored;
}

PtyRunner::End PtyRunner::Run(const std::function<bool()>& done) {
  while (true) {
    int64_t now = NowNs();
    if (!ReadDue(now))
      return End::kDeviceError;
    peer_.AdvanceTo(now / 1000);
    if (!WriteDue(now))
      return End::kDeviceError;
    if (stop_)
      return End::kStopped;
    if (done && done() && peer_.Output().empty())
      return End::kDone;

    // Host bytes already on the line wait in the device until they are due.
    bool hostLineBusy = toPeerDueNs_ != kLineIdle;
    short events = static_cast<short>((hostLineBusy ? 0 : POLLIN) | (writeBlocked_ ? POLLOUT : 0));
    pollfd fds[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
    if (WaitUntil(fds, 2, now, NextWakeNs(now, bool(done))) < 0 && errno != EINTR)
      return End::kDeviceError;
    if (fds[1].revents & POLLIN) {
      char drain[16];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      if (byteNs_ == 0) {
        if (!ReadAll())
          return End::kDeviceError;
      } else {
        toPeerDueNs_ = NowNs() + stretchByteNs_;
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return End::kDeviceError;
    }
    if (fds[0].revents & POLLOUT)
      writeBlocked_ = false;
  }
}

bool PtyRunner::ReadAll() {
  uint8_t buffer[4096];
  while (true) {
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got < 0)
      return errno == EAGAIN || errno == EINTR;
    if (got == 0)
      return false;
    int64_t now = NowUs();
    for (ssize_t i = 0; i < got; ++i)
      peer_.Input(now, buffer[i]);
  }
}

// Hands the peer the host's bytes that are complete on the line by nowNs, each
// at its own time; the rest stay in the device.
bool PtyRunner::ReadDue(int64_t nowNs) {
  if (toPeerDueNs_ == kLineIdle || toPeerDueNs_ > nowNs)
    return true;
  if (stretchLeft_ == 0)
    NextStretch();
  uint8_t buffer[64];
  const int64_t dueCount = 1 + (nowNs - toPeerDueNs_) / stretchByteNs_;
  size_t due = static_cast<size_t>(
      std::min<int64_t>({static_cast<int64_t>(sizeof buffer), stretchLeft_, dueCount}));
  ssize_t got = read(fd_, buffer, due);
  if (got < 0 && errno == EAGAIN) {
    toPeerDueNs_ = kLineIdle;  // the host discarded what it had sent
    return true;
  }
  if (got < 0)
    return errno == EINTR;
  if (got == 0)
    return false;
  for (ssize_t i = 0; i < got; ++i) {
    int64_t completeUs = (toPeerDueNs_ + i * stretchByteNs_) / 1000;
    peer_.AdvanceTo(completeUs);
    peer_.Input(completeUs, buffer[i]);
  }
  const int64_t next = toPeerDueNs_ + got * stretchByteNs_;
  stretchLeft_ -= got;
  if (stretchLeft_ == 0)
    NextStretch();
  bool more = static_cast<size_t>(got) == due && HostBytesWaiting();
  toPeerDueNs_ = more ? next : kLineIdle;
  return true;
}

// The next stretch of host bytes: without a wander each takes the line's
// byte time; with one, the drain heads for a new offset from the line drawn
// within the wander, and a drain ahead of the line takes less time.
void PtyRunner::NextStretch() {
  stretchLeft_ = kWanderStretch;
  if (wanderNs_ == 0)
    return;
  std::uniform_int_distribution<int64_t> offset(-wanderNs_, wanderNs_);
  const int64_t next = offset(random_);
  stretchByteNs_ = std::max(byteNs_ / 4, byteNs_ + (offsetNs_ - next) / kWanderStretch);
  offsetNs_ = next;
}

bool PtyRunner::HostBytesWaiting() const {
  pollfd input = {fd_, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
}

// When a byte the peer emits is complete at the host, the line being free from lineFreeNs.
int64_t PtyRunner::AtHostNs(const TimedByte& out, int64_t lineFreeNs) const {
  int64_t emittedNs = out.timeUs * 1000;
  // A byte emitted at 1.8 ms on a line free from 2.0 ms is complete at 2.5 ms if a byte takes 0.5
  // ms.
  return byteNs_ == 0 ? emittedNs : std::max(emittedNs, lineFreeNs) + byteNs_;
}

bool PtyRunner::WriteDue(int64_t nowNs) {
  auto& output = peer_.Output();
  std::vector<uint8_t> due;
  // A trial copy: toHostFreeNs_ itself moves on only for bytes the device accepts.
  int64_t lineFree = toHostFreeNs_;
  for (auto it = output.begin(); it != output.end(); ++it) {
    int64_t atHost = AtHostNs(*it, lineFree);
    if (atHost > nowNs)
      break;
    due.push_back(it->byte);
    lineFree = atHost;
  }
  if (due.empty() || writeBlocked_)
    return true;
  ssize_t written = write(fd_, due.data(), due.size());
  if (written < 0) {
    if (errno != EAGAIN && errno != EINTR)
      return false;
    writeBlocked_ = errno == EAGAIN;
    return true;
  }
  for (ssize_t i = 0; i < written; ++i) {
    toHostFreeNs_ = AtHostNs(output.front(), toHostFreeNs_);
    output.pop_front();
  }
  // After a short write the rest stays in the peer's output until POLLOUT reports room.
  writeBlocked_ = static_cast<size_t>(written) < due.size();
  return true;
}

int64_t PtyRunner::NextWakeNs(int64_t nowNs, bool checkDone) const {
  int64_t next = UsToNs(peer_.NextTimerUs());
  const auto& output = peer_.Output();
  // Blocked output is left out, since its time has passed already and would cut each wait to zero.
  if (!output.empty() && !writeBlocked_)
    next = std::min(next, AtHostNs(output.front(), toHostFreeNs_));
  next = std::min(next, toPeerDueNs_);
  if (checkDone)
    next = std::min(next, nowNs + kDoneCheckNs);
  return next;
}
