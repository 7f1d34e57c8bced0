// What an end by a signal leaves for the user: the line of standard output
// ended when the program stopped in the middle of one, then the program's
// note on standard error.
#ifndef QUENDRIX_POSIX_END_NOTE_H
#define QUENDRIX_POSIX_END_NOTE_H

// Async-signal-safe.
void EndNoteWrite();

// The note EndNoteWrite writes after the line's end, null for none.
// Async-signal-safe.
const char* EndNoteLine();

// Whether the program's output stopped in the middle of a line, asked of the
// console, which tracks where its output is, once it has taken the terminal;
// async-signal-safe.
void EndNoteSetLineQuery(bool (*inMiddleOfLine)());

#endif
