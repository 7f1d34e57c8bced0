// The console on standard output: ECMA-48 screen operations on a terminal,
// the bare messages on anything else.
#include "console.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console_log.h"
#include "exit_guard.h"
#include "fd_io.h"
#include "error_line.h"
#include "formatted.h"
#include "terminal.h"
#include "report_end.h"
#include "trace_records.h"
#include "typed_ahead.h"
#include "unblocked_output.h"

namespace {

enum class Mode { kUnknown, kTerminal, kLog };

Mode mode = Mode::kUnknown;
LogView view;

// What goes to standard output is gathered and handed on before the program
// next waits, and at the end of a frame, so that a redraw of several
// operations is one write.
char gathered[4096];
volatile sig_atomic_t gatheredLength = 0;
bool gatheredRestorer = false;

// Lines for standard error wait here while standard output is in the middle
// of a line, so that they never split a line of the screen or the log.
char pendingErrors[8192];
volatile sig_atomic_t pendingLength = 0;
bool pendingRestorer = false;

bool OnTerminal() {
  if (mode == Mode::kUnknown) {
    TerminalEnter();
    mode = isatty(STDOUT_FILENO) ? Mode::kTerminal : Mode::kLog;
  }
  return mode == Mode::kTerminal;
}

void WriteGathered() {
  const size_t length = static_cast<size_t>(gatheredLength);
  gatheredLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (length > 0)
    OutputWrite(STDOUT_FILENO, gathered, length);
}

// On every way out what was gathered still goes out, straight from the exit
// guard, which a signal may run.
void WriteGatheredAtExit(int) {
  OutputEnd();
  const size_t length = static_cast<size_t>(gatheredLength);
  gatheredLength = 0;
  WriteFully(STDOUT_FILENO, gathered, length);
}

// In one file with standard error, a notice may have ended the output's line
// before the program did; the line end the program writes next is then the
// one already there, so the log reads as the output with the notices' lines
// between its lines.
volatile sig_atomic_t noticeEndedLine = 0;

void EmitStdout(const char* bytes, size_t count) {
  if (noticeEndedLine != 0 && count > 0) {
    noticeEndedLine = 0;
    if (bytes[0] == '\n') {
      ++bytes;
      --count;
    }
  }
  if (!gatheredRestorer)
    gatheredRestorer = ExitGuardAdd(WriteGatheredAtExit, 0) >= 0;
  const size_t used = static_cast<size_t>(gatheredLength);
  if (used + count > sizeof gathered || !gatheredRestorer) {
    WriteGathered();
    OutputWrite(STDOUT_FILENO, bytes, count);
    return;
  }
  std::memcpy(gathered + used, bytes, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gatheredLength = static_cast<sig_atomic_t>(used + count);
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

bool AtLineStart() {
  return (OnTerminal() ? view.cursor.column : view.end.column) == 1;
}

// Whether both streams go to one file or pipe that is no terminal (2>&1 into
// a log): what standard error writes then ends up in standard output's lines.
// A notice there may end a line of the output before the program does (see
// EmitStdout).

bool ErrorJoinsOutput() {
  static const bool joined = [] {
    struct stat output {};
    struct stat error {};
    return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
           output.st_dev == error.st_dev && output.st_ino == error.st_ino;
  }();
  return !OnTerminal() && joined;
}

// On the same screen, a line on standard error moves the cursor the program
// draws with.
void TrackError(const char* bytes, size_t count) {
  if (OnTerminal() && isatty(STDERR_FILENO))
    TrackBytes(&view.cursor, bytes, count);
}

void WriteError(const char* bytes, size_t count) {
  WriteGathered();
  OutputWrite(STDERR_FILENO, bytes, count);
  TrackError(bytes, count);
}

size_t TakePendingErrors() {
  const size_t length = static_cast<size_t>(pendingLength);
  pendingLength = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return length;
}

void FlushPendingErrors() {
  WriteError(pendingErrors, TakePendingErrors());
}

// At an end in the middle of a line the waiting lines still go out, straight
// from the exit guard, which a signal may run.
void FlushPendingAtExit(int) {
  OutputEnd();
  if (pendingLength > 0) {
    const size_t length = TakePendingErrors();
    WriteFully(STDERR_FILENO, pendingErrors, length);
    TrackError(pendingErrors, length);
  }
}

// One line, ended by a line end whether or not the text has one.
void ReportLine(const char* bytes, size_t count) {
  const bool ended = count > 0 && bytes[count - 1] == '\n';
  const size_t used = static_cast<size_t>(pendingLength);
  const size_t total = count + (ended ? 0 : 1);
  const bool now = AtLineStart();
  if (!now && !pendingRestorer)
    pendingRestorer = ExitGuardAdd(FlushPendingAtExit, 0) >= 0;
  if (now || !pendingRestorer || used + total > sizeof pendingErrors) {
    WriteError(bytes, count);
    if (!ended)
      WriteError("\n", 1);
    return;
  }
  std::memcpy(pendingErrors + used, bytes, count);
  if (!ended)
    pendingErrors[used + count] = '\n';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pendingLength = static_cast<sig_atomic_t>(used + total);
}

void AfterOutput() {
  if (pendingLength > 0 && AtLineStart())
    FlushPendingErrors();
}

int16_t CountOf(size_t length) {
  return static_cast<int16_t>(length < INT16_MAX ? length : INT16_MAX);
}

}  // namespace

int16_t ConsolePrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  va_end(arguments);
  if (OnTerminal())
    TerminalWrite(text.data(), text.size());
  else
    LogPrint(&view, text.data(), text.size(), EmitStdout);
  AfterOutput();
  return CountOf(text.size());
}

void ConsolePutChar(char c) {
  if (OnTerminal())
    TerminalWrite(&c, 1);
  else
    LogPutChar(&view, c, EmitStdout);
  AfterOutput();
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
  if (OnTerminal()) {
    WriteGathered();
    TerminalShowCursor(shape != CURSOR_NONE);
  }
}

void ConsoleDiscardInput() {
  DiscardTypedAhead();
}

void ConsoleFlush() {
  WriteGathered();
  std::fflush(stdout);
}

void ConsoleReportError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  va_end(arguments);
  const std::string line = ErrorLine(text.data(), text.size());
  ReportLine(line.data(), line.size());
  TraceStandardError(line.data(), line.size());
  ReportStandardError(text.data(), text.size());
}

int16_t ConsoleIsTerminal(int16_t stream) {
  // The first look at standard output also makes sure that the streams exist.
  const bool output = OnTerminal();
  if (stream == CONSOLE_INPUT)
    return isatty(STDIN_FILENO) ? 1 : 0;
  return stream == CONSOLE_OUTPUT ? output : stream == CONSOLE_ERROR && isatty(STDERR_FILENO);
}

bool ConsoleInMiddleOfLine() {
  return mode != Mode::kUnknown && !AtLineStart();
}

void ConsoleNotice(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  va_end(arguments);
  // A notice comes when it is due, so in the same file it ends the output's
  // line rather than wait for it.
  const bool joined = ErrorJoinsOutput();
  if (joined && !AtLineStart() && noticeEndedLine == 0)
    WriteError("\n", 1);
  const std::string line = NoticeLine(text.data(), text.size());
  WriteError(line.data(), line.size());
  if (joined && !AtLineStart())
    noticeEndedLine = 1;
}

// What was gathered before a frame is none of the frame's, which may be dropped.
void ConsoleFrameBegin() {
  WriteGathered();
  OutputFrameBegin();
}

void ConsoleFrameEnd() {
  WriteGathered();
  OutputFrameEnd();
}
