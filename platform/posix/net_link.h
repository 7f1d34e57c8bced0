// The carrier of a COM port that is a port on a terminal server: TCP, TLS and
// telnet with RFC 2217 from the gensio library, driven from the port's own
// waits (the program is single-threaded; the library's events run only
// while a port operation waits). The port keeps the line-time account; the
// link tells it when the far end's CTS stops and frees the line.
#ifndef QUENDRIX_POSIX_NET_LINK_H
#define QUENDRIX_POSIX_NET_LINK_H

#include <cstddef>
#include <cstdint>
#include <gensio/gensio_types.h>
#include <memory>

#include "line_account.h"
#include "net_address.h"

class Deadline;

class NetLink {
 public:
  // What opening is allowed: the connection, and the telnet answers after it.
  static constexpr int32_t kConnectLimitMs = 5000;
  static constexpr int32_t kNegotiateLimitMs = 5000;

  // Connects and, for RFC 2217, sets the server's UART to 19200 8N1 with
  // RTS/CTS and DTR and RTS raised. On failure the cause is on standard error
  // (port is the library port number) and the result is null; nothing has
  // been sent then but the negotiation.
  static std::unique_ptr<NetLink> Open(int port, const NetAddress& address, int32_t baud,
                                       LineAccount* account);
  ~NetLink();
  NetLink(const NetLink&) = delete;
  NetLink& operator=(const NetLink&) = delete;

  // Received bytes taken into buffer: the count, 0 when none wait, -1 once
  // the connection is lost.
  int Receive(uint8_t* buffer, size_t size);
  // Bytes handed to the connection: the count taken, -1 once it is lost.
  int Send(const uint8_t* data, size_t size);
  // Runs the connection until the deadline, or until one of the poll events
  // (POLLIN: bytes wait; POLLOUT: the connection takes more) comes: the
  // events as poll() gives them, POLLHUP once the connection is lost.
  int Poll(short events, const Deadline& until);
  // Drops what has arrived and not been taken.
  void DiscardReceived();
  // Asks the server to drop what it holds for its line and has not sent.
  void DiscardUnsent();

  int16_t SetModemLines(int bits, bool on);
  int16_t UseRtsCts(bool on);

 private:
  NetLink(int port, const NetAddress& address, LineAccount* account);
  static int Event(gensio* io, void* self, int event, int err, unsigned char* buf, gensiods* len,
                   const char* const* auxdata);
  int OnEvent(int event, int err, unsigned char* buf, gensiods* len);
  bool Connect();
  bool SetUpLine(int32_t baud);
  void Lost(int err);
  void ModemState(unsigned int state);

  int port_;
  NetAddress address_;
  LineAccount* account_;
  gensio* io_ = nullptr;
  bool rfc2217_ = false;
  int lostError_ = 0;  // set once the connection is gone
  bool writable_ = false;
  char certProblem_[256] = {};  // why the server's certificate was refused
  // Received and not yet taken; while full, the library stops reading and
  // TCP holds the server back.
  uint8_t received_[4096] = {};
  size_t receivedNext_ = 0;
  size_t receivedEnd_ = 0;
};

#endif
