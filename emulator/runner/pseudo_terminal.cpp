/*
 * Sets up a raw slave and a non-blocking master, and closes both at destruction. The slave opens
 * only after grantpt and unlockpt; a failure before that closes the master by hand, as a throwing
 * constructor gets no destructor call.
 */
#include "pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0)
    Fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    close(master_);
    Fail("grantpt/unlockpt");
  }
  slavePath_ = ptsname(master_);
  slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    close(master_);
    Fail("open pty slave");
  }
  // Raw on the slave side: every byte passes both ways unchanged, no echo.
  termios settings{};
  tcgetattr(slave_, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave_, TCSANOW, &settings);
  // Without O_NONBLOCK a reader that drains the master until EAGAIN would hang once it is empty.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  close(slave_);
  close(master_);
}
