// A pseudo-terminal pair. The master side plays the far end (a line peer, or
// a test that types and reads); the slave path stands for the device the
// program opens. The pair holds the slave open for its lifetime, so that a
// program that closes the device does not hang up the master; a locked pair
// never unlocks its slave, which nobody can open then.
#ifndef QUENDRIX_PSEUDO_TERMINAL_H
#define QUENDRIX_PSEUDO_TERMINAL_H

#include <string>
#include <termios.h>

struct PtyOptions {
  bool rawSlave = false;           // every byte passes both ways unchanged, no echo
  bool nonBlockingMaster = false;  // as a real-time line peer reads and writes it
  // Its open fails with EIO, as that of a serial device without its hardware
  // does; slave() is then -1.
  bool lockedSlave = false;
};

class PseudoTerminal {
 public:
  // What a line peer on the master side needs.
  static PtyOptions ForLinePeer() { return PtyOptions{true, true}; }

  // Throws std::system_error when the system has no pseudo-terminal to give.
  explicit PseudoTerminal(PtyOptions options = PtyOptions{});
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& path() const { return path_; }

  // The slave's settings now, read independently of any program using it.
  struct termios SlaveSettings() const;
  // Closes the master side, as a far end that goes away: the slave sees a hang-up.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

#endif
