// The program's writes to the terminal and its outputs (standard output,
// standard error, the controlling terminal's bell and notes), in one queue
// of its own, so that they reach the terminal in the order the program made
// them and, while a port is open, never hold the line. What a frame writes
// (the display of one progress call) goes out whole without waiting, or is
// dropped while the terminal takes nothing (the next frame draws the display
// anew); the tail of a frame that went out in part goes first once the
// terminal takes output again. Every other text waits in the queue, whole
// and in order, until the terminal takes it. Outside the open port every
// write goes out whole, after what waits, for as long as that takes.
#ifndef QUENDRIX_POSIX_UNBLOCKED_OUTPUT_H
#define QUENDRIX_POSIX_UNBLOCKED_OUTPUT_H

#include <cstddef>

void OutputFrameBegin();
void OutputFrameEnd();

// fd: standard output, standard error, or a descriptor of the program's own
// opened with O_NONBLOCK (the terminal's bell and notes).
void OutputWrite(int fd, const char* bytes, size_t count);

// While a port is open nothing waits for the terminal; at its close what
// waits goes out, for as long as that takes.
void OutputUnblocked(bool unblocked);

// Every wait of the program (the clock's PollUntil) meanwhile writes what
// the terminal takes of what waits.

// At the end, from an exit guard (a signal may run it): everything that
// waits goes out, and every write after it waits for the terminal.
void OutputEnd();

#endif
