// The cursor position that output leaves, worked out from the bytes alone:
// the terminal cannot be asked, and its real start row is unknown, so rows
// count from where the program began.
#ifndef QUENDRIX_POSIX_CURSOR_TRACK_H
#define QUENDRIX_POSIX_CURSOR_TRACK_H

#include <cstddef>

struct CursorTrack {
  int column = 1;
  int row = 1;
};

inline bool operator==(const CursorTrack& a, const CursorTrack& b) {
  return a.column == b.column && a.row == b.row;
}

void TrackBytes(CursorTrack* track, const char* bytes, size_t count);

#endif
