// The console on standard output: ECMA-48 screen operations on a terminal,
// the bare messages on anything else.
#include "console.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

#include "console_log.h"
#include "exit_guard.h"
#include "fd_write.h"
#include "typed_ahead.h"

namespace {

constexpr size_t kBufferSize = 2048;
constexpr char kShowCursor[] = "\x1b[?25h";

enum class Mode { kUnknown, kTerminal, kLog };

Mode mode = Mode::kUnknown;
LogView view;
int cursorRestorer = -1;

bool OnTerminal() {
  if (mode == Mode::kUnknown) {
    mode = isatty(STDOUT_FILENO) ? Mode::kTerminal : Mode::kLog;
    // A reader of the messages that goes away must not end an update half
    // sent: the output is lost, the update goes on.
    std::signal(SIGPIPE, SIG_IGN);
  }
  return mode == Mode::kTerminal;
}

void EmitStdout(const char* bytes, size_t count) {
  WriteFully(STDOUT_FILENO, bytes, count);
}

void TerminalWrite(const char* bytes, size_t count) {
  EmitStdout(bytes, count);
  TrackBytes(&view.cursor, bytes, count);
}

void ControlSequence(int count, char final) {
  char sequence[16];
  int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d%c", count, final);
  EmitStdout(sequence, static_cast<size_t>(length));
}

void ShowCursorAtExit(int) {
  WriteFully(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
}

size_t Format(char* buffer, const char* format, va_list arguments) {
  int length = std::vsnprintf(buffer, kBufferSize, format, arguments);
  if (length < 0)
    return 0;
  return static_cast<size_t>(length) < kBufferSize ? static_cast<size_t>(length) : kBufferSize - 1;
}

}  // namespace

int16_t ConsolePrintf(const char* format, ...) {
  char buffer[kBufferSize];
  va_list arguments;
  va_start(arguments, format);
  size_t length = Format(buffer, format, arguments);
  va_end(arguments);
  if (OnTerminal())
    TerminalWrite(buffer, length);
  else
    LogPrint(&view, buffer, length, EmitStdout);
  return static_cast<int16_t>(length);
}

void ConsolePutChar(char c) {
  if (OnTerminal())
    TerminalWrite(&c, 1);
  else
    LogPutChar(&view, c, EmitStdout);
}

int16_t WhereX() {
  return static_cast<int16_t>(view.cursor.column);
}

int16_t WhereY() {
  return static_cast<int16_t>(view.cursor.row);
}

void GotoXY(int16_t column, int16_t row) {
  if (!OnTerminal()) {
    LogMove(&view, column, row, EmitStdout);
    return;
  }
  if (column == view.cursor.column && row == view.cursor.row)
    return;
  // Relative moves: the tracked position is all that is known of the screen.
  EmitStdout("\r", 1);
  if (column > 1)
    ControlSequence(column - 1, 'C');
  if (row < view.cursor.row)
    ControlSequence(view.cursor.row - row, 'A');
  if (row > view.cursor.row)
    ControlSequence(row - view.cursor.row, 'B');
  view.cursor.column = column;
  view.cursor.row = row;
}

void ClearToEndOfLine() {
  if (OnTerminal())
    EmitStdout("\x1b[K", 3);
}

void SetCursorType(int16_t shape) {
  if (!OnTerminal())
    return;
  if (shape == CURSOR_NONE) {
    if (cursorRestorer < 0)
      cursorRestorer = ExitGuardAdd(ShowCursorAtExit, 0);
    EmitStdout("\x1b[?25l", 6);
  } else {
    EmitStdout(kShowCursor, sizeof kShowCursor - 1);
    ExitGuardRemove(cursorRestorer);
    cursorRestorer = -1;
  }
}

void ConsoleDiscardInput() {
  DiscardTypedAhead();
}

void ConsoleFlush() {
  std::fflush(stdout);
}

void ConsoleReportError(const char* format, ...) {
  char buffer[kBufferSize];
  va_list arguments;
  va_start(arguments, format);
  size_t length = Format(buffer, format, arguments);
  va_end(arguments);
  if (length == 0 || buffer[length - 1] != '\n')
    buffer[length++] = '\n';
  WriteFully(STDERR_FILENO, buffer, length);
  // On the same screen, the line moves the cursor the program draws with.
  if (OnTerminal() && isatty(STDERR_FILENO))
    TrackBytes(&view.cursor, buffer, length);
}
