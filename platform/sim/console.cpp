// The console on a virtual 80x25 screen.
#include "console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "error_line.h"
#include "formatted.h"
#include "report_end.h"
#include "trace_records.h"
#include "world.h"

namespace {

void ScrollUp(sim::World& w) {
  // Source and target overlap, which memmove allows. Rows 2 to 25 move up by one and the last is
  // blanked.
  std::memmove(w.screen[0], w.screen[1], sizeof w.screen - sizeof w.screen[0]);
  std::memset(w.screen[24], ' ', sizeof w.screen[24]);
  // NewLine has already counted the row to 26.
  w.row = 25;
}

void NewLine(sim::World& w) {
  if (++w.row > 25)
    ScrollUp(w);
}

void Render(sim::World& w, char c) {
  switch (c) {
    case '\n':
      w.column = 1;  // the console's output translation starts the new line at column 1
      NewLine(w);
      return;
    case '\r':
      w.column = 1;
      return;
    case '\b':
      if (w.column > 1)
        --w.column;
      return;
    case '\a':
      return;
    default:
      // Row and column count from 1, the array from 0.
      w.screen[w.row - 1][w.column - 1] = c;
      // The cursor wraps at once: a character in column 80 leaves it at column 1 of the next row,
      // and on row 25 that scrolls the screen. The column thus stays within 1 to 80 for the next
      // store.
      if (++w.column > 80) {
        w.column = 1;
        NewLine(w);
      }
  }
}

void Write(const char* text, int length) {
  sim::World& w = sim::TheWorld();
  // The transcript keeps the raw text, with the control characters that Render acts on or ignores.
  w.transcript.append(text, static_cast<size_t>(length));
  for (int i = 0; i < length; ++i)
    Render(w, text[i]);
  // One notice for the whole text, after its last character is drawn.
  sim::NotifyConsole();
}

}  // namespace

int16_t ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Formatted text(format, args);
  va_end(args);
  Write(text.data(), static_cast<int>(text.size()));
  // The count is capped to fit the return type: 40000 characters give 32767, though all are
  // written.
  return static_cast<int16_t>(std::min<size_t>(text.size(), INT16_MAX));
}

void ConsolePutChar(char c) {
  Write(&c, 1);
}

int16_t WhereX() {
  return static_cast<int16_t>(sim::TheWorld().column);
}
int16_t WhereY() {
  return static_cast<int16_t>(sim::TheWorld().row);
}

void GotoXY(int16_t column, int16_t row) {
  sim::World& w = sim::TheWorld();
  // A position off the screen is ignored and the cursor stays, which keeps the indexes made from
  // it in bounds.
  if (column < 1 || column > 80 || row < 1 || row > 25)
    return;
  w.column = column;
  w.row = row;
  sim::NotifyConsole();
}

void ClearToEndOfLine() {
  sim::World& w = sim::TheWorld();
  // The cell under the cursor is cleared too: 80 cells from column 1, one from column 80. The
  // cursor does not move.
  std::memset(&w.screen[w.row - 1][w.column - 1], ' ', static_cast<size_t>(81 - w.column));
  sim::NotifyConsole();
}

void SetCursorType(int16_t shape) {
  sim::TheWorld().cursorShape = shape;
  sim::NotifyConsole();
}

void ConsoleDiscardInput() {
  sim::World& w = sim::TheWorld();
  // Counted even when no key is dropped.
  ++w.inputDiscards;
  // Keys typed before this instant were typed ahead; a key scripted for this
  // very instant answers what comes next.
  while (!w.keys.empty() && w.keys.front().atNs < w.nowNs)
    w.keys.pop_front();
}

void ConsoleFlush() {}

void ConsoleReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Formatted text(format, args);
  va_end(args);
  const std::string line = ErrorLine(text.data(), text.size());
  std::string& errors = sim::TheWorld().errors;
  errors += line;
  if (errors.empty() || errors.back() != '\n')
    errors += '\n';
  TraceStandardError(line.data(), line.size());
  ReportStandardError(text.data(), text.size());
}

// The screen is drawn the same either way; only the answer differs.
int16_t ConsoleIsTerminal(int16_t stream) {
  const sim::World& w = sim::TheWorld();
  if (stream == CONSOLE_INPUT)
    return w.inputTerminal;
  if (stream == CONSOLE_OUTPUT)
    return w.outputTerminal;
  return stream == CONSOLE_ERROR && w.errorTerminal;
}

void ConsoleNotice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Formatted text(format, args);
  va_end(args);
  sim::TheWorld().errors += NoticeLine(text.data(), text.size());
}

void ConsoleTerminalNotice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Formatted text(format, args);
  va_end(args);
  sim::TheWorld().terminalNotes.append(text.data(), text.size());
}

void ConsoleSetEndNote(const char* line) {
  sim::TheWorld().endNote = line != nullptr ? line : "";
}

// A frame that begins while the terminal takes nothing never reaches it.
void ConsoleFrameBegin() {
  sim::World& w = sim::TheWorld();
  w.frameDropped = false;
  // A stall includes its start but not its end. Only the moment the frame begins counts, so a
  // stall that starts during the frame drops nothing.
  for (const sim::ConsoleStall& stall : w.consoleStalls)
    w.frameDropped = w.frameDropped || (w.nowNs >= stall.fromNs && w.nowNs < stall.untilNs);
  if (!w.frameDropped)
    return;
  // The frame is drawn as usual, and ConsoleFrameEnd then puts this copy back.
  std::memcpy(w.frameScreen, w.screen, sizeof w.screen);
  w.frameColumn = w.column;
  w.frameRow = w.row;
  w.frameTranscript = w.transcript.size();
}

void ConsoleFrameEnd() {
  sim::World& w = sim::TheWorld();
  if (!w.frameDropped)
    return;
  w.frameDropped = false;
  std::memcpy(w.screen, w.frameScreen, sizeof w.screen);
  w.column = w.frameColumn;
  w.row = w.frameRow;
  // Write only appends, so cutting to the saved length removes just what the frame wrote.
  w.transcript.resize(w.frameTranscript);
  sim::NotifyConsole();
}
