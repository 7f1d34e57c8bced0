// The carrier of a COM port that is a port on a terminal server: TCP, TLS and
// telnet with RFC 2217 from the gensio library, driven from the port's own
// waits (the program is single-threaded; the library's events run only
// while a port operation waits). The port keeps the line-time account; the
// link tells it when the far end's CTS stops and frees the line (link.h).
#ifndef QUENDRIX_POSIX_NET_LINK_H
#define QUENDRIX_POSIX_NET_LINK_H

#include <cstddef>
#include <cstdint>
#include <gensio/gensio_types.h>
#include <memory>

#include "line_account.h"
#include "link.h"
#include "monotonic.h"
#include "net_address.h"

class NetLink : public Link {
 public:
  // What each step of opening may take: the connection, the telnet answers.
  static constexpr Duration kConnectLimit = std::chrono::seconds(5);
  // A connection made again after the transfer: each attempt's steps, and
  // how often one is made.
  static constexpr Duration kReconnectLimit = std::chrono::seconds(1);
  static constexpr Duration kReconnectEvery = std::chrono::seconds(1);
  static constexpr Duration kMostOwnTime = std::chrono::seconds(30);
  // What a server sends on a new connection before the line has been quiet
  // this long (a banner) is no answer of the adapter's, dropped for at most
  // kBannerLimit.
  static constexpr Duration kBannerQuiet = std::chrono::milliseconds(300);
  static constexpr Duration kBannerLimit = std::chrono::seconds(3);
  // How long the telnet negotiation is let settle before the line's settings
  // are asked for once more.
  static constexpr Duration kNegotiationSettle = std::chrono::milliseconds(500);
  // How long the line may be silent while the adapter is first looked at:
  // a server's idle timeout shorter than this closes the connection then.
  static constexpr Duration kFirstLookSilence = std::chrono::seconds(10);

  // Connects and, for RFC 2217, sets the server's UART to 19200 8N1 with
  // RTS/CTS and DTR and RTS raised. On failure the cause is on standard error
  // (port is the library port number) and the result is null; nothing has
  // been sent then but the telnet negotiation, to a server that began it.
  static std::unique_ptr<Link> Open(int port, const NetAddress& address, int32_t baud,
                                    LineAccount* account);
  ~NetLink() override;
  NetLink(const NetLink&) = delete;
  NetLink& operator=(const NetLink&) = delete;

  // Runs the connection until the deadline, or until one of the poll events
  // (POLLIN: bytes wait; POLLOUT: the connection takes more) comes.
  int Poll(short events, const Deadline& until) override;
  // The same in the connection's own event loop, which then watches the
  // wake's descriptor as well.
  int Poll(short events, const Deadline& until, WaitWake& wake) override;
  ssize_t Take(uint8_t* buffer, size_t size) override;
  ssize_t Put(const uint8_t* data, size_t size) override;
  // What CTS low keeps here; the server's queue cannot be seen from here.
  int32_t Queued() const override { return static_cast<int32_t>(unsentEnd_); }
  // Connections made again, and waits in which only telnet commands (or
  // other traffic without data) arrived; at most kMostOwnTime in all, so that
  // a server that never stops talking to itself cannot hold a limit back.
  Duration OwnTime() const override { return ownTime_; }
  // Drops what has arrived and not been taken.
  int16_t DiscardReceived() override;
  // Asks the server to drop what it holds for its line and has not sent.
  void DiscardUnsent() override;

  int16_t SetModemLines(int bits, bool on) override;
  int16_t UseRtsCts(bool on) override;

  // Only a connection that carried the whole transfer is made again.
  void TransferRunning(bool running) override;

 private:
  NetLink(int port, const NetAddress& address, int32_t baud, LineAccount* account);
  // Received bytes taken into buffer: the count, 0 when none wait, -1 once
  // the connection is lost.
  int Receive(uint8_t* buffer, size_t size);
  // Bytes handed to the connection: the count taken, -1 once it is lost.
  int Send(const uint8_t* data, size_t size);
  // A cause on standard error after the line that names the port; none
  // while a lost connection is being made again.
  void Tell(const char* format, ...) __attribute__((format(printf, 2, 3)));
  static int Event(gensio* io, void* self, int event, int err, unsigned char* buf, gensiods* len,
                   const char* const* auxdata);
  int OnEvent(int event, int err, unsigned char* buf, gensiods* len);
  // The connection with its line set up, or the TCP (and TLS) part of it.
  bool Connect();
  bool Reach();
  // Whether the server on the carrier just opened (io_) speaks telnet: a
  // telnet server offers its options as soon as the connection is made
  // (ser2net and pyserial's within milliseconds), while a raw port says
  // nothing, or text. The telnet layer, whose own offer a raw port would put
  // onto the adapter's line, starts only once the server's first command has
  // come; that command and what follows stay for it. Otherwise the cause is
  // told, and nothing has been sent.
  bool HearsTelnet();
  bool SetUpLine(int32_t baud);
  // False while the connection is lost and may not, or cannot yet, be made
  // again.
  bool Revive();
  void Lost(int err);
  // A second connection on the same carrier, which sends nothing, for the
  // text of a server that closes at once.
  void HearAgain(const char* carrier);
  // While the connection is being opened, a server that closes it after
  // text (a port another client holds) is told with that text, as the one
  // cause: true when it was.
  bool ClosedSaying(int err);
  // Drops what the server sends until the line is quiet: into the trace,
  // and its text once to standard error.
  void SkipBanner();
  // The connection's socket, for its byte count; -1 when it cannot be had.
  int FindSocket() const;
  // The bytes the connection's TCP has received, telnet and TLS included.
  uint64_t RawReceived() const;
  void Spent(Duration time);
  void ModemState(unsigned int state);
  // Holds the line (CTS low) or lets it go on.
  void FollowCts(bool up);
  // What CTS held back, handed to the connection once CTS is up; false once
  // the connection is lost.
  bool SendUnsent();
  int PollFor(short events, const Deadline& until, const bool* woken);
  // The event loop's watch on a wake's descriptor, made at its first use;
  // false when the loop cannot watch it.
  bool WatchWake(int fd);
  static void WakeReadable(gensio_iod* iod, void* self);
  static void WakeCleared(gensio_iod* iod, void* self);

  int port_;
  NetAddress address_;
  int32_t baud_;
  LineAccount* account_;
  Duration stepLimit_ = kConnectLimit;
  bool quiet_ = false;
  bool mayReconnect_ = false;
  bool toldReconnecting_ = false;
  bool transferBegan_ = false;
  MonotonicTime nextAttempt_{};
  gensio* io_ = nullptr;
  bool rfc2217_ = false;
  int lostError_ = 0;  // set once the connection is gone
  int socket_ = -1;
  uint64_t dataReceived_ = 0;  // what the connection delivered as data
  Duration ownTime_{};
  bool hearing_ = false;  // while HearsTelnet listens
  bool opening_ = false;  // from the first connection until its banner is past
  // The data the server sent while opening_, for the cause of its close.
  char said_[256] = {};
  size_t saidEnd_ = 0;
  bool toldClosedSaying_ = false;
  // The data that came with the server's first telnet command, left to the
  // telnet layer.
  char saidAmongTelnet_[256] = {};
  size_t saidAmongTelnetEnd_ = 0;
  bool telnetHeard_ = false;
  bool writable_ = false;
  char certProblem_[512] = {};  // why the server's certificate was refused
  // Received and not yet taken; while full, the library stops reading and
  // TCP holds the server back.
  uint8_t received_[4096] = {};
  size_t receivedNext_ = 0;
  size_t receivedEnd_ = 0;
  bool ctsLow_ = false;
  bool modemLinesSeen_ = false;  // a report showed that the server sees them
  bool toldNoModemLines_ = false;
  // Written while CTS was low, not yet handed to the connection.
  uint8_t unsent_[4096] = {};
  size_t unsentEnd_ = 0;
  gensio_iod* wakeIod_ = nullptr;
  int wakeFd_ = -1;
  bool woken_ = false;
  bool wakeCleared_ = false;
};

#endif
