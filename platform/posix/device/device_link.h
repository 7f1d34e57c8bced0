// The carrier of a COM port that is a local device: opened as the device
// classifier's steps open it, locked against other programs (a lock on the
// descriptor, a UUCP lock file, and no other open of the device while it is
// ours), switched to the line settings with DTR and RTS raised, and put back
// on every way out of the program.
#ifndef QUENDRIX_POSIX_DEVICE_LINK_H
#define QUENDRIX_POSIX_DEVICE_LINK_H

#include <climits>
#include <csignal>
#include <memory>
#include <termios.h>

#include "device_state.h"
#include "link.h"
#include "serial_settings.h"

class DeviceLink : public Link {
 public:
  // The device for the library port number, or null with the cause on
  // standard error.
  static std::unique_ptr<Link> Open(int port, const char* device, const LineSettings& settings);
  ~DeviceLink() override;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  int Poll(short events, const Deadline& until) override;
  int Poll(short events, const Deadline& until, WaitWake& wake) override;
  ssize_t Take(uint8_t* buffer, size_t size) override;
  ssize_t Put(const uint8_t* data, size_t size) override;
  int32_t Queued() const override;
  // A device spends no time of its own.
  Duration OwnTime() const override { return Duration::zero(); }
  int16_t DiscardReceived() override;
  void DiscardUnsent() override;
  int16_t UseRtsCts(bool on) override;
  int16_t SetModemLines(int bits, bool on) override;
  void TransferRunning(bool) override {}

 private:
  DeviceLink(int port, const char* device);
  static void RestoreAtExit(int port);
  bool Start(const LineSettings& settings, int fd);
  // Takes the UUCP lock file, where the system lets it be written, and keeps
  // other opens of the device out; false with the finding in state when
  // another program holds the lock file.
  bool Lock(DeviceState* state);
  bool Configure(const LineSettings& settings);
  // Puts the device back as it was found and releases it. Async-signal-safe;
  // a second call does nothing.
  void Restore();

  int port_;
  char device_[PATH_MAX] = {};
  volatile sig_atomic_t fd_ = -1;  // read by the exit restorer
  struct termios saved_ {};
  int savedLines_ = 0;
  bool linesSaved_ = false;
  int guardSlot_ = -1;
  char lockFile_[PATH_MAX] = {};  // ours to remove; empty when none was taken
};

#endif
