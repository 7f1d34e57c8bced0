#include "console_log.h"

namespace {

void Append(LogView* view, const char* bytes, size_t count, LogEmit emit) {
  emit(bytes, count);
  TrackBytes(&view->end, bytes, count);
  view->cursor = view->end;
}

}  // namespace

void LogPrint(LogView* view, const char* text, size_t count, LogEmit emit) {
  if (view->cursor == view->end)
    Append(view, text, count, emit);
  else
    TrackBytes(&view->cursor, text, count);
}

void LogPutChar(LogView* view, char c, LogEmit emit) {
  // A line feed anywhere on the last line ends that line in the log too; a
  // carriage return alone ends nothing, so CR LF gives one line end.
  if (c == '\n' && view->cursor.row == view->end.row)
    Append(view, "\n", 1, emit);
  else
    TrackBytes(&view->cursor, &c, 1);
}

void LogMove(LogView* view, int column, int row, LogEmit emit) {
  view->cursor.column = column;
  view->cursor.row = row;
  if (view->cursor == view->end)
    return;
  // Going back to the start of the last line to write it anew: a log cannot
  // overwrite, so the new text starts a line of its own.
  if (column == 1 && row == view->end.row && view->end.column > 1)
    Append(view, "\n", 1, emit);
}
