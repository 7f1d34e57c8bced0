// A pseudo-terminal pair: the master for a line peer, the slave for the host.
#ifndef QUENDRIX_EMULATOR_PSEUDO_TERMINAL_H
#define QUENDRIX_EMULATOR_PSEUDO_TERMINAL_H

#include <string>

class PseudoTerminal {
 public:
  // Throws std::system_error when the system has no pseudo-terminal to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  // Held open for the pair's lifetime, so a host that closes the device does
  // not hang up the master.
  int slave() const { return slave_; }
  const std::string& slavePath() const { return slavePath_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

#endif
