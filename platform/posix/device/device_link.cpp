#include "device_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "deadline.h"
#include "device_open.h"
#include "exit_guard.h"
#include "serial.h"
#include "serial_diagnostic.h"
#include "uucp_lock.h"

namespace {

constexpr int kPortCount = 4;

// The open devices by library port number, for the exit restorer.
DeviceLink* volatile restorable[kPortCount] = {};

// Raises (on) or lowers the modem-control bits; a device without modem lines,
// such as a pseudo-terminal, counts as success.
int16_t ChangeModemLines(int fd, int bits, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 || errno == ENOTTY || errno == EINVAL)
    return SERIAL_OK;
  return SERIAL_DEVICE_ERROR;
}

void RaiseDtrRts(int fd) {
  ChangeModemLines(fd, TIOCM_DTR | TIOCM_RTS, true);
}

}  // namespace

std::unique_ptr<Link> DeviceLink::Open(int port, const char* device, const LineSettings& settings) {
  if (port < 0 || port >= kPortCount)
    return nullptr;
  DeviceState state;
  const int fd = OpenSerialDevice(device, "", &state);
  if (fd < 0 || state.processesHidden)
    ReportDeviceState(port, device, state);
  if (fd < 0)
    return nullptr;
  std::unique_ptr<DeviceLink> link(new DeviceLink(port, device));
  if (!link->Start(settings, fd))
    return nullptr;
  return link;
}

DeviceLink::DeviceLink(int port, const char* device) : port_(port) {
  std::snprintf(device_, sizeof device_, "%s", device);
}

DeviceLink::~DeviceLink() {
  // A signal in the middle must neither restore twice nor leave half restored.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  ExitGuardRemove(guardSlot_);
  guardSlot_ = -1;
  Restore();
  restorable[port_] = nullptr;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void DeviceLink::RestoreAtExit(int port) {
  if (DeviceLink* link = restorable[port])
    link->Restore();
}

bool DeviceLink::Start(const LineSettings& settings, int fd) {
  if (tcgetattr(fd, &saved_) != 0) {
    ReportOpenFailure(port_, device_, errno);
    close(fd);
    return false;
  }
  linesSaved_ = ioctl(fd, TIOCMGET, &savedLines_) == 0;
  // Nothing is changed on the device that a signal could not put back.
  restorable[port_] = this;
  guardSlot_ = ExitGuardAdd(RestoreAtExit, port_);
  if (guardSlot_ < 0) {
    ReportOpenRefused(port_, device_, "cannot arrange to restore it at exit");
    close(fd);
    return false;
  }
  fd_ = fd;
  DeviceState state;
  if (!Lock(&state)) {
    ExitGuardRemove(guardSlot_);
    guardSlot_ = -1;
    Restore();
    ReportDeviceState(port_, device_, state);
    return false;
  }
  if (!Configure(settings)) {
    const int error = errno;
    ExitGuardRemove(guardSlot_);
    guardSlot_ = -1;
    Restore();
    ReportOpenFailure(port_, device_, error);
    return false;
  }
  return true;
}

bool DeviceLink::Lock(DeviceState* state) {
  char lockFile[PATH_MAX];
  LockHolder holder{};
  switch (TakeLockFile(device_, lockFile, sizeof lockFile, &holder)) {
    case LockTaken::kTaken:
      std::memcpy(lockFile_, lockFile, sizeof lockFile_);
      break;
    case LockTaken::kHeld:
      // Another program took it since the device was looked at.
      LockHolderState(holder, lockFile, state);
      return false;
    case LockTaken::kNoWriting:
      break;
  }
  // Other opens fail while it is set, but for root's, which the lock file and
  // the descriptor's lock tell instead.
  ioctl(fd_, TIOCEXCL);
  return true;
}

bool DeviceLink::Configure(const LineSettings& settings) {
  struct termios tio = saved_;
  ApplyLineSettings(settings, &tio);
  RaiseDtrRts(fd_);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0)
    return false;
  // Applying the settings can drop the lines.
  RaiseDtrRts(fd_);
  return true;
}

void DeviceLink::Restore() {
  const int fd = fd_;
  if (fd < 0)
    return;
  fd_ = -1;
  // Output the line cannot take any more (CTS held low) must not hold the
  // close up; what has left is gone already.
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
    tcflush(fd, TCOFLUSH);
  tcsetattr(fd, TCSANOW, &saved_);
  if (linesSaved_)
    ioctl(fd, TIOCMSET, &savedLines_);
  // The flag stays with the device as long as anything holds it open.
  ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
  close(fd);
  ReleaseLockFile(lockFile_);
  lockFile_[0] = '\0';
}

int DeviceLink::Poll(short events, const Deadline& until) {
  return PollUntil(fd_, events, until);
}

int DeviceLink::Poll(short events, const Deadline& until, WaitWake& wake) {
  return PollUntil(fd_, events, until, wake);
}

ssize_t DeviceLink::Take(uint8_t* buffer, size_t size) {
  return read(fd_, buffer, size);
}

ssize_t DeviceLink::Put(const uint8_t* data, size_t size) {
  return write(fd_, data, size);
}

int32_t DeviceLink::Queued() const {
  int queued = 0;
  return ioctl(fd_, TIOCOUTQ, &queued) == 0 ? queued : 0;
}

int16_t DeviceLink::DiscardReceived() {
  tcflush(fd_, TCIFLUSH);
  // Bytes the driver had not yet passed to the queue that was flushed. A read
  // of 0 is a hang-up: with VMIN 1 an idle line reports EAGAIN instead.
  int pending = 0;
  if (ioctl(fd_, FIONREAD, &pending) != 0)
    pending = 0;
  uint8_t dropped[256];
  while (pending > 0) {
    const ssize_t n = read(fd_, dropped, sizeof dropped);
    if (n > 0) {
      pending -= static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? SERIAL_OK : SERIAL_DEVICE_ERROR;
  }
  return SERIAL_OK;
}

void DeviceLink::DiscardUnsent() {
  tcflush(fd_, TCOFLUSH);
}

int16_t DeviceLink::UseRtsCts(bool on) {
  struct termios tio;
  if (tcgetattr(fd_, &tio) != 0)
    return SERIAL_DEVICE_ERROR;
  if (on)
    tio.c_cflag |= CRTSCTS;
  else
    tio.c_cflag &= ~CRTSCTS;
  return tcsetattr(fd_, TCSANOW, &tio) == 0 ? SERIAL_OK : SERIAL_DEVICE_ERROR;
}

int16_t DeviceLink::SetModemLines(int bits, bool on) {
  return ChangeModemLines(fd_, bits, on);
}
