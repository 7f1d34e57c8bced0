/*
 * Switches the terminal on standard input to key-by-key reading and puts the saved settings back
 * when the scope ends.
 */
#include "raw_input.h"

#include <termios.h>
#include <unistd.h>

#include "exit_guard.h"

namespace {

// Shared by all scopes, so two must not overlap: the second would save the raw settings.
struct termios saved;

void RestoreSettings(int) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

RawInputScope::RawInputScope() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0)
    return;
  struct termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Enter stays CR and Ctrl+J stays LF: the line input tells them apart.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Registered before the change, so that a signal in between already finds the restorer.
  restorer_ = ExitGuardAdd(RestoreSettings, 0);
  terminal_ = true;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

RawInputScope::~RawInputScope() {
  if (!terminal_)
    return;
  RestoreSettings(0);
  ExitGuardRemove(restorer_);
}
