// Standard output that is not a terminal (a log file, a pipe) holds only the
// messages. The program believes it draws on a screen; here output counts
// only where it continues the stream, and what is drawn elsewhere (spinner,
// percentage, erasures) is dropped.
#ifndef QUENDRIX_POSIX_CONSOLE_LOG_H
#define QUENDRIX_POSIX_CONSOLE_LOG_H

#include <cstddef>

#include "cursor_track.h"

struct LogView {
  CursorTrack cursor;  // where the program believes the cursor is
  CursorTrack end;     // where the stream ends
};

using LogEmit = void (*)(const char* bytes, size_t count);

void LogPrint(LogView* view, const char* text, size_t count, LogEmit emit);
void LogPutChar(LogView* view, char c, LogEmit emit);
void LogMove(LogView* view, int column, int row, LogEmit emit);

#endif
