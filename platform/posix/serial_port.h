// One COM port of the posix backend: the device, what the program changed on
// it, what it has received and not handed out, and the line time of what it
// has written, in one object that its PORT record reaches through backend.
#ifndef QUENDRIX_POSIX_SERIAL_PORT_H
#define QUENDRIX_POSIX_SERIAL_PORT_H

#include <climits>
#include <csignal>
#include <cstdint>
#include <memory>
#include <termios.h>

#include "device_state.h"
#include "line_account.h"
#include "monotonic.h"
#include "net_link.h"
#include "serial.h"
#include "serial_settings.h"

class SerialPort {
 public:
  static constexpr int32_t kTransmitQueue = PORT_TRANSMIT_QUEUE;

  // The port of a library port number 0..3, null for any other.
  static SerialPort* ForNumber(int number);
  // The port an open record stands for; null for a closed or refused one.
  static SerialPort* Of(PORT* record);
  // Handed out when no port's record can be used; its operations all refuse.
  static PORT* Refused();
  // A transfer begins (true) or has ended (false) on whichever port is open.
  static void TransferRunning(bool running);

  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device named for the port; the record's status tells the outcome.
  PORT* Open(int number, const char* device, const LineSettings& settings);
  bool IsOpen() const { return fd_ >= 0 || net_ != nullptr; }
  int16_t Close();

  int16_t UseRtsCts(bool on);
  int16_t SetModemLines(int bits, bool on);

  int16_t ReadChar(Duration limit);
  int16_t ClearReceived();

  int32_t Write(const uint8_t* data, int32_t length, Duration limit);
  int32_t WaitRoom(int32_t count, Duration limit);
  int16_t Drain(Duration limit);
  void DiscardOutput();

 private:
  enum class Fill { kFilled, kEmpty, kFailed };

  static void RestoreAtExit(int number);
  int16_t Fail(int error);
  PORT* OpenNetwork(const NetAddress& address, const LineSettings& settings);
  // Takes the UUCP lock file, where the system lets it be written, and keeps
  // other opens of the device out; false with the finding in state when
  // another program holds the lock file.
  bool Lock(DeviceState* state);
  bool Configure(const LineSettings& settings);
  // Puts the device back as it was found and releases it. Async-signal-safe;
  // a second call does nothing.
  void Restore();
  Fill FillReceived();
  // Characters written that have not yet left the line. The device can only
  // add to what the account holds, so once the account alone has more than
  // decided ahead that is the answer, and the device is not asked.
  int32_t Queued(MonotonicTime now, int32_t decided = INT32_MAX) const;
  // How long those take on the line, rounded up to whole milliseconds.
  Duration QueuedTime() const;
  // The line time of this many characters, never too short to wait for.
  Duration LineTime(int32_t chars) const;
  int16_t WaitFor(Duration wait, short events, const class Deadline& deadline);
  // The device's or the network link's own operations, as poll(), read() and
  // write() report them.
  int Poll(short events, const class Deadline& deadline);
  ssize_t Take(uint8_t* buffer, size_t size);
  ssize_t Put(const uint8_t* data, size_t size);

  PORT record_{};
  volatile sig_atomic_t fd_ = -1;  // read by the exit restorer
  std::unique_ptr<NetLink> net_;   // in place of fd_ for a port on a terminal server
  struct termios saved_ {};
  int savedLines_ = 0;
  bool linesSaved_ = false;
  int guardSlot_ = -1;
  Duration charTime_{};
  LineAccount account_;
  // Received bytes not yet handed out, so a line is not a read() per character.
  uint8_t received_[256] = {};
  int receivedNext_ = 0;
  int receivedEnd_ = 0;
  int number_ = -1;
  char device_[PATH_MAX] = {};
  char lockFile_[PATH_MAX] = {};  // ours to remove; empty when none was taken
};

// Raises (on) or lowers the modem-control bits; a device without modem lines,
// such as a pseudo-terminal, counts as success.
int16_t ChangeModemLines(int fd, int bits, bool on);

#endif
