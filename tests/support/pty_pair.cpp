/*
 * Opens both ends of a pseudo-terminal and holds the slave until destruction, so its settings can
 * be read whether or not the program has the device open. A failure throws, since no test could go
 * on without the pair.
 */
#include "pty_pair.h"

#include <climits>
#include <cstring>
#include <pty.h>
#include <stdexcept>
#include <unistd.h>

PtyPair::PtyPair() {
  char name[PATH_MAX];
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  path_ = name;
}

PtyPair::~PtyPair() {
  CloseMaster();
  close(slave_);
}

struct termios PtyPair::SlaveSettings() const {
  struct termios tio {};
  if (tcgetattr(slave_, &tio) != 0)
    throw std::runtime_error("tcgetattr on the slave failed");
  return tio;
}

void PtyPair::CloseMaster() {
  if (master_ >= 0)
    close(master_);
  // Marks it closed, so that the destructor does not close a number since given to another file.
  master_ = -1;
}

bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
