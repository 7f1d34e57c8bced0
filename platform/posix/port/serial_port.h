// One COM port of the posix backend: the carrier of its bytes (link.h), what
// it has received and not handed out, and the line time of what it has
// written, in one object that its PORT record reaches through backend.
#ifndef QUENDRIX_POSIX_SERIAL_PORT_H
#define QUENDRIX_POSIX_SERIAL_PORT_H

#include <cstdint>
#include <functional>
#include <memory>

#include "line_account.h"
#include "link.h"
#include "monotonic.h"
#include "serial.h"
#include "serial_settings.h"

struct WaitWake;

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

  // Makes the carrier of an opening port, which keeps the port's account
  // told of the far end's CTS where it hears of it; null when it cannot be
  // had, the cause on standard error.
  using LinkOpener = std::function<std::unique_ptr<Link>(LineAccount* account)>;

  // Opens the port on the carrier that open makes; the record's status tells
  // the outcome.
  PORT* Open(const LineSettings& settings, const LinkOpener& open);
  bool IsOpen() const { return link_ != nullptr; }
  int16_t Close();

  int16_t UseRtsCts(bool on);
  int16_t SetModemLines(int bits, bool on);

  int16_t ReadChar(Duration limit);
  Duration OwnTime() const { return link_->OwnTime(); }
  int16_t ClearReceived();

  int32_t Write(const uint8_t* data, int32_t length, Duration limit);
  // Ends early, with the room there is, once the wake's descriptor is
  // readable or gone.
  int32_t WaitRoom(int32_t count, Duration limit, WaitWake& wake);
  int16_t Drain(Duration limit);
  void DiscardOutput();

 private:
  enum class Fill { kFilled, kEmpty, kFailed };

  Fill FillReceived();
  // Characters written that have not yet left the line. The carrier can only
  // add to what the account holds, so once the account alone has more than
  // decided ahead that is the answer, and the carrier is not asked.
  int32_t Queued(MonotonicTime now, int32_t decided = INT32_MAX) const;
  // How long those take on the line, rounded up to whole milliseconds.
  Duration QueuedTime() const;
  // The line time of this many characters, never too short to wait for.
  Duration LineTime(int32_t chars) const;
  int16_t WaitFor(Duration wait, short events, const Deadline& deadline);
  // How long what a look at the carrier saw (its queue's count, nothing
  // received) stands for the next look right after it.
  static constexpr Duration kSeenHolds = std::chrono::milliseconds(1);
  int16_t WaitFor(Duration wait, const Deadline& deadline, WaitWake& wake);

  PORT record_{};
  std::unique_ptr<Link> link_;
  Duration charTime_{};
  LineAccount account_;
  // The carrier's last count of its queue, and when it was taken.
  mutable int32_t carrierCount_ = 0;
  mutable MonotonicTime carrierCountedAt_{};
  mutable bool carrierCounted_ = false;
  // Received bytes not yet handed out, so a line is not a read() per character.
  uint8_t received_[256] = {};
  int receivedNext_ = 0;
  int receivedEnd_ = 0;
  // When the sender's wait last saw nothing come from the carrier.
  MonotonicTime receiveSeenEmptyAt_{};
};

#endif
