/*
 * Builds the pair in the order the system demands: open the master, grant and unlock the slave,
 * then open the slave by the name the master reports. Raw mode is set through the slave,
 * non-blocking mode on the master. A failure once the master is open closes it before the throw,
 * since no destructor runs for a constructor that throws.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal(PtyOptions options) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0)
    Fail("posix_openpt");
  if (grantpt(master_) != 0 || (!options.lockedSlave && unlockpt(master_) != 0)) {
    close(master_);
    Fail("grantpt/unlockpt");
  }
  path_ = ptsname(master_);
  if (options.lockedSlave)
    return;
  slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    close(master_);
    Fail("open pty slave");
  }
  if (options.rawSlave) {
    termios settings{};
    tcgetattr(slave_, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
  }
  if (options.nonBlockingMaster)
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  HangUp();
  close(slave_);
}

struct termios PseudoTerminal::SlaveSettings() const {
  struct termios tio {};
  if (tcgetattr(slave_, &tio) != 0)
    Fail("tcgetattr on the slave");
  return tio;
}

// Setting master_ to -1 lets the destructor follow an earlier hang-up without closing a descriptor
// number that something else may hold by then.
void PseudoTerminal::HangUp() {
  if (master_ >= 0)
    close(master_);
  master_ = -1;
}
