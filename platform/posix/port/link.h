// What carries a port's bytes: the local device, or a connection to a port on
// a terminal server. A port holds one and never asks which; what every carrier
// must keep for the port to tell the line's time is stated here, once.
//
// Line time. A carrier may take bytes long before the line carries them (a
// pseudo-terminal, a USB adapter, a network bridge). The port's line-time
// account, not the carrier, says when a character has left the line; a
// carrier adds only what it knows for certain: Queued() is what its own
// transmit queue still holds (a tty driver's queue), 0 where it cannot tell.
//
// CTS. While the far end holds CTS low nothing leaves the line. A carrier
// whose own queue stops then (a tty driver) shows it through Queued(); one
// that only hears of it (RFC 2217's modem state) keeps what is written
// meanwhile in a queue of its own, shown through Queued(), and holds the
// account that the port gave it (LineAccount::Hold) until CTS rises, so that
// the port's waits stand still with the line.
//
// Own time. What a carrier spends on itself (making a lost connection again,
// a server's traffic that carries no data) is no silence of the far end:
// OwnTime() adds it up, and the port's limits on the far end do not count it.
//
// Purge. DiscardReceived drops everything received and not yet taken, what
// the carrier still had on its way included; DiscardUnsent drops what is
// queued for the line and has not left it, and the port then forgets it in
// its account.
#ifndef QUENDRIX_POSIX_LINK_H
#define QUENDRIX_POSIX_LINK_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "duration.h"

class Deadline;
struct WaitWake;

class Link {
 public:
  // Puts back what the carrier changed on the system and lets it go.
  virtual ~Link() = default;

  // As poll() on one descriptor: waits until the deadline for the events
  // (none: only for the time); the revents, POLLHUP once the carrier is lost,
  // 0 at the deadline, -1 when the wait fails.
  virtual int Poll(short events, const Deadline& until) = 0;
  // The same wait, ended as well once wake's descriptor is readable or gone
  // (WaitWake records which): the sender's one wait for the line and the
  // keyboard.
  virtual int Poll(short events, const Deadline& until, WaitWake& wake) = 0;
  // As read(): the count taken, -1 with errno EAGAIN when nothing waits,
  // 0 or -1 with another errno once the carrier failed.
  virtual ssize_t Take(uint8_t* buffer, size_t size) = 0;
  // As write(): the count taken, -1 with errno EAGAIN when no room is free.
  virtual ssize_t Put(const uint8_t* data, size_t size) = 0;
  // Characters the carrier itself still holds for the line.
  virtual int32_t Queued() const = 0;
  // The time it has spent on itself since it opened.
  virtual Duration OwnTime() const = 0;

  // SERIAL_OK, or SERIAL_DEVICE_ERROR when the carrier failed meanwhile.
  virtual int16_t DiscardReceived() = 0;
  virtual void DiscardUnsent() = 0;

  virtual int16_t UseRtsCts(bool on) = 0;
  // Raises (on) or lowers the modem-control bits (TIOCM_DTR, TIOCM_RTS).
  virtual int16_t SetModemLines(int bits, bool on) = 0;

  // The transfer begins (true) or has ended (false).
  virtual void TransferRunning(bool running) = 0;
};

#endif
