#include "cursor_track.h"

namespace {

constexpr int kColumns = 80;

}  // namespace

void TrackBytes(CursorTrack* track, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      track->column = 1;
    } else if (c == '\n') {
      // The terminal's onlcr turns every line feed into CR LF.
      track->row += 1;
      track->column = 1;
    } else if (c == '\b') {
      if (track->column > 1)
        track->column -= 1;
    } else if (c >= 0x20 && c != 0x7f) {
      // Like the terminal, wrap only when a character follows the last column.
      if (track->column > kColumns) {
        track->row += 1;
        track->column = 1;
      }
      track->column += 1;
    }
  }
}
