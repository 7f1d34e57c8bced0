// A point on the monotonic clock that a wait must not pass, and the poll() wait
// against it that every timed wait of the backend uses.
#ifndef QUENDRIX_POSIX_DEADLINE_H
#define QUENDRIX_POSIX_DEADLINE_H

#include "monotonic.h"

class Deadline {
 public:
  // A limit below zero is none.
  explicit Deadline(Duration limit);
  static Deadline At(MonotonicTime at);

  Duration Remaining() const;
  bool Passed() const { return Remaining() == Duration::zero(); }

  // The earlier of this point and the other.
  Deadline EarlierOf(const Deadline& other) const;

 private:
  Deadline() = default;
  MonotonicTime at_{};
};

// Waits for events on fd (none: only for the time) until the deadline; an
// interrupted wait goes on for the time that is left. POLLHUP, POLLERR and
// POLLNVAL are reported whatever the events. Returns the revents, 0 at the
// deadline, -1 when the wait fails.
int PollUntil(int fd, short events, const Deadline& deadline);

// A descriptor that ends a wait as well once it is readable (the keyboard,
// while the sender waits for the line), and how it ended that wait.
struct WaitWake {
  int fd = -1;          // none
  bool looked = false;  // the wait watched it, up to its end
  bool readable = false;
  bool gone = false;  // hung up or no longer valid
};

// As PollUntil, and ends once wake.fd is readable or gone, which it records.
int PollUntil(int fd, short events, const Deadline& deadline, WaitWake& wake);

// What else every wait looks after, handed over by the terminal when it owes
// output: pump writes what the terminal takes now (true when it took some),
// and waitingFor is the descriptor to poll for POLLOUT meanwhile, or -1.
struct WaitCompanion {
  bool (*pump)();
  int (*waitingFor)();
};
void SetWaitCompanion(WaitCompanion companion);

#endif
