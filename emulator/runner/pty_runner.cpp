#include "pty_runner.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <unistd.h>
#include <vector>

PtyRunner::PtyRunner(int fd, LinePeer& peer)
    : fd_(fd), peer_(peer), origin_(std::chrono::steady_clock::now()) {
  if (pipe(wake_) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  for (int end : wake_)
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
}

PtyRunner::~PtyRunner() {
  close(wake_[0]);
  close(wake_[1]);
}

int64_t PtyRunner::NowUs() const {
  auto elapsed = std::chrono::steady_clock::now() - origin_;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

void PtyRunner::Stop() {
  stop_ = true;
  char wake = 1;
  ssize_t ignored = write(wake_[1], &wake, 1);
  (void)ignored;
}

PtyRunner::End PtyRunner::Run(const std::function<bool()>& done) {
  while (true) {
    int64_t now = NowUs();
    peer_.AdvanceTo(now);
    if (!WriteDue(now))
      return End::kDeviceError;
    if (stop_)
      return End::kStopped;
    if (done && done() && peer_.Output().empty())
      return End::kDone;

    short events = static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0));
    pollfd fds[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, PollTimeoutMs(now, bool(done))) < 0 && errno != EINTR)
      return End::kDeviceError;
    if (fds[1].revents & POLLIN) {
      char drain[16];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      if (!ReadAll())
        return End::kDeviceError;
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

bool PtyRunner::WriteDue(int64_t nowUs) {
  auto& output = peer_.Output();
  std::vector<uint8_t> due;
  for (auto it = output.begin(); it != output.end() && it->timeUs <= nowUs; ++it)
    due.push_back(it->byte);
  if (due.empty() || writeBlocked_)
    return true;
  ssize_t written = write(fd_, due.data(), due.size());
  if (written < 0) {
    if (errno != EAGAIN && errno != EINTR)
      return false;
    writeBlocked_ = errno == EAGAIN;
    return true;
  }
  output.erase(output.begin(), output.begin() + written);
  writeBlocked_ = static_cast<size_t>(written) < due.size();
  return true;
}

int PtyRunner::PollTimeoutMs(int64_t nowUs, bool checkDone) const {
  constexpr int64_t kDoneCheckUs = 100000;
  int64_t next = peer_.NextTimerUs();
  const auto& output = peer_.Output();
  if (!output.empty() && !writeBlocked_)
    next = std::min(next, output.front().timeUs);
  if (checkDone)
    next = std::min(next, nowUs + kDoneCheckUs);
  if (next == LinePeer::kNever)
    return -1;
  int64_t waitUs = std::max<int64_t>(0, next - nowUs);
  return static_cast<int>(std::min<int64_t>((waitUs + 999) / 1000, 60000));
}
