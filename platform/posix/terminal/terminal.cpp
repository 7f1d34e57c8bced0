#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "end_note.h"
#include "exit_guard.h"
#include "no_core.h"
#include "signals.h"
#include "standard_streams.h"
#include "unblocked_output.h"

namespace {

constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kHideCursor[] = "\x1b[?25l";

bool entered = false;
struct termios saved;
struct termios program;
volatile sig_atomic_t inputOwned = 0;
volatile sig_atomic_t cursorHidden = 0;

bool Apply(const struct termios& settings) {
  int result;
  do {
    result = tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void Emit(const char* sequence, size_t length) {
  OutputWrite(STDOUT_FILENO, sequence, length);
}

void RestoreAtExit(int) {
  OutputEnd();
  TerminalRestore();
}

bool TakeInput() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0)
    return false;
  program = saved;
  program.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Enter stays CR and Ctrl+J stays LF: the line input tells them apart.
  program.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  program.c_cc[VMIN] = 1;
  program.c_cc[VTIME] = 0;
  return Apply(program);
}

}  // namespace

void TerminalEnter() {
  if (entered)
    return;
  entered = true;
  // Before this the console has written nothing and nothing is to give back.
  SignalsSetJobControl(TerminalRestore, TerminalResume);
  EndNoteSetLineQuery(ConsoleInMiddleOfLine);
  ForbidCoreDumps();
  EnsureStandardStreams();
  const bool installed = SignalsInstall();
  if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO))
    return;
  // The restorer comes first: nothing is changed that could not be put back.
  if (!installed || ExitGuardAdd(RestoreAtExit, 0) < 0)
    return;
  inputOwned = TakeInput() ? 1 : 0;
}

bool TerminalOwnsInput() {
  TerminalEnter();
  return inputOwned != 0;
}

void TerminalShowCursor(bool visible) {
  TerminalEnter();
  cursorHidden = visible ? 0 : 1;
  if (visible)
    Emit(kShowCursor, sizeof kShowCursor - 1);
  else
    Emit(kHideCursor, sizeof kHideCursor - 1);
}

void TerminalRestore() {
  if (inputOwned)
    Apply(saved);
  if (cursorHidden)
    Emit(kShowCursor, sizeof kShowCursor - 1);
}

void TerminalResume() {
  if (inputOwned)
    Apply(program);
  if (cursorHidden)
    Emit(kHideCursor, sizeof kHideCursor - 1);
}
