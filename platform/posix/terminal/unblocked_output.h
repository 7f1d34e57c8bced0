// Standard output and error that never hold the line. What a frame writes (the
// display of one progress call) goes out whole without waiting, or is
// dropped while the terminal takes nothing (the next frame draws the display
// anew); the tail of a frame that went out in part goes first once the
// terminal takes output again. Text for standard error in a frame waits, in
// order, until the terminal takes it. Outside frames every write goes out
// whole, after what waits.
#ifndef QUENDRIX_POSIX_UNBLOCKED_OUTPUT_H
#define QUENDRIX_POSIX_UNBLOCKED_OUTPUT_H

#include <cstddef>

void OutputFrameBegin();
void OutputFrameEnd();

// fd: standard output or standard error.
void OutputWrite(int fd, const char* bytes, size_t count);

#endif
