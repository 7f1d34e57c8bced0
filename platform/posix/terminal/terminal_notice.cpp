// The controlling terminal as a place for text, opened at its first use.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <unistd.h>

#include "console.h"
#include "formatted.h"
#include "unblocked_output.h"

namespace {

constexpr int kNotOpened = -2;
int terminal = kNotOpened;

}  // namespace

void ConsoleTerminalNotice(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  va_end(arguments);
  if (terminal == kNotOpened) {
    do {
      terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (terminal < 0 && errno == EINTR);
  }
  if (terminal < 0)
    return;
  // After what the program wrote before it, and without holding the line.
  ConsoleFlush();
  OutputWrite(terminal, text.data(), text.size());
}
