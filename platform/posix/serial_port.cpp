// Opening and closing a COM port: the device named for it, locked against
// other programs (a lock on the descriptor, a UUCP lock file, and no other
// open of the device while it is ours), switched to the line settings with DTR and RTS raised, and
// put back on every way out of the program.
#include "serial_port.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "device_open.h"
#include "exit_guard.h"
#include "monotonic.h"
#include "net_address.h"
#include "serial_diagnostic.h"
#include "unblocked_output.h"
#include "uucp_lock.h"

namespace {

constexpr int kPortCount = 4;
// Closing waits for what is still on its way for its line time and this much more.
constexpr Duration kCloseSlack = std::chrono::milliseconds(50);

SerialPort ports[kPortCount];

int16_t RecordUseRtsCts(PORT* record, int16_t on) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->UseRtsCts(on != 0);
}

int16_t RecordSetRts(PORT* record, int16_t on) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->SetModemLines(TIOCM_RTS, on != 0);
}

int16_t RecordSetDtr(PORT* record, int16_t on) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->SetModemLines(TIOCM_DTR, on != 0);
}

int16_t RecordClose(PORT* record) {
  SerialPort* port = SerialPort::Of(record);
  if (port == nullptr)
    return SERIAL_PORT_NOT_OPEN;
  return port->Close();
}

PORT refused = {SERIAL_OPEN_FAILED, 0,           RecordUseRtsCts, RecordSetRts,
                RecordSetDtr,       RecordClose, nullptr};

void RaiseDtrRts(int fd) {
  ChangeModemLines(fd, TIOCM_DTR | TIOCM_RTS, true);
}

}  // namespace

SerialPort* SerialPort::ForNumber(int number) {
  return number >= 0 && number < kPortCount ? &ports[number] : nullptr;
}

SerialPort* SerialPort::Of(PORT* record) {
  if (record == nullptr || record->backend == nullptr)
    return nullptr;
  SerialPort* port = static_cast<SerialPort*>(record->backend);
  return port->IsOpen() ? port : nullptr;
}

PORT* SerialPort::Refused() {
  return &refused;
}

void SerialPort::TransferRunning(bool running) {
  for (SerialPort& port : ports) {
    if (port.net_ != nullptr)
      port.net_->TransferRunning(running);
  }
}

void SerialPort::RestoreAtExit(int number) {
  ports[number].Restore();
}

int16_t SerialPort::Fail(int error) {
  ReportOpenFailure(number_, device_, error);
  return SERIAL_OPEN_FAILED;
}

PORT* SerialPort::Open(int number, const char* device, const LineSettings& settings) {
  record_ =
      PORT{SERIAL_OPEN_FAILED, 0, RecordUseRtsCts, RecordSetRts, RecordSetDtr, RecordClose, this};
  number_ = number;
  std::snprintf(device_, sizeof device_, "%s", device);
  NetAddress address;
  switch (ParseNetAddress(device_, &address)) {
    case NetName::kNetwork:
      return OpenNetwork(address, settings);
    case NetName::kMalformed:
      ReportOpenRefused(number_, device_,
                        "a port on a terminal server is named rfc2217://HOST:PORT, "
                        "rfc2217+tls://HOST:PORT or socket://HOST:PORT, an IPv6 HOST in brackets");
      return &record_;
    case NetName::kDevice:
      break;
  }
  DeviceState state;
  const int fd = OpenSerialDevice(device_, "", &state);
  if (fd < 0 || state.processesHidden)
    ReportDeviceState(number_, device_, state);
  if (fd < 0)
    return &record_;
  if (tcgetattr(fd, &saved_) != 0) {
    record_.status = Fail(errno);
    close(fd);
    return &record_;
  }
  linesSaved_ = ioctl(fd, TIOCMGET, &savedLines_) == 0;
  charTime_ = settings.charTime;
  account_.Start(charTime_);
  receivedNext_ = receivedEnd_ = 0;
  // Nothing is changed on the device that a signal could not put back.
  guardSlot_ = ExitGuardAdd(RestoreAtExit, number);
  if (guardSlot_ < 0) {
    ReportOpenRefused(number_, device_, "cannot arrange to restore it at exit");
    close(fd);
    return &record_;
  }
  fd_ = fd;
  if (!Lock(&state)) {
    ExitGuardRemove(guardSlot_);
    Restore();
    ReportDeviceState(number_, device_, state);
    return &record_;
  }
  if (!Configure(settings)) {
    const int error = errno;
    ExitGuardRemove(guardSlot_);
    Restore();
    record_.status = Fail(error);
    return &record_;
  }
  record_.status = SERIAL_OK;
  // While it is open nothing the terminal does holds the line.
  OutputUnblocked(true);
  return &record_;
}

// A port on a terminal server changes nothing on this system, so nothing
// waits for the exit to put back.
PORT* SerialPort::OpenNetwork(const NetAddress& address, const LineSettings& settings) {
  charTime_ = settings.charTime;
  account_.Start(charTime_);
  receivedNext_ = receivedEnd_ = 0;
  net_ = NetLink::Open(number_, address, settings.baud, &account_);
  if (net_ != nullptr) {
    record_.status = SERIAL_OK;
    OutputUnblocked(true);
  }
  return &record_;
}

bool SerialPort::Lock(DeviceState* state) {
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

bool SerialPort::Configure(const LineSettings& settings) {
  struct termios tio = saved_;
  ApplyLineSettings(settings, &tio);
  RaiseDtrRts(fd_);
  if (tcsetattr(fd_, TCSANOW, &tio) != 0)
    return false;
  // Applying the settings can drop the lines.
  RaiseDtrRts(fd_);
  return true;
}

int16_t SerialPort::Close() {
  // What is still on its way is let go, for as long as the line needs for it.
  Drain(QueuedTime() + kCloseSlack);
  record_.count = 0;
  if (net_ != nullptr) {
    net_.reset();
    record_.status = SERIAL_PORT_NOT_OPEN;
    OutputUnblocked(false);
    return SERIAL_OK;
  }
  // A signal in the middle must neither restore twice nor leave half restored.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  ExitGuardRemove(guardSlot_);
  guardSlot_ = -1;
  Restore();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  record_.status = SERIAL_PORT_NOT_OPEN;
  // The program may now wait for the terminal to take what waits.
  OutputUnblocked(false);
  return SERIAL_OK;
}

void SerialPort::Restore() {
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

int16_t SerialPort::UseRtsCts(bool on) {
  if (net_ != nullptr)
    return net_->UseRtsCts(on);
  struct termios tio;
  if (tcgetattr(fd_, &tio) != 0)
    return SERIAL_DEVICE_ERROR;
  if (on)
    tio.c_cflag |= CRTSCTS;
  else
    tio.c_cflag &= ~CRTSCTS;
  return tcsetattr(fd_, TCSANOW, &tio) == 0 ? SERIAL_OK : SERIAL_DEVICE_ERROR;
}

int16_t SerialPort::SetModemLines(int bits, bool on) {
  if (net_ != nullptr)
    return net_->SetModemLines(bits, on);
  return ChangeModemLines(fd_, bits, on);
}

int16_t ChangeModemLines(int fd, int bits, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 || errno == ENOTTY || errno == EINVAL)
    return SERIAL_OK;
  return SERIAL_DEVICE_ERROR;
}
