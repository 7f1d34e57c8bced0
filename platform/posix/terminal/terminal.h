// The user's terminal, owned here alone. When standard input is a terminal it
// is put in non-canonical mode without echo, signals kept, at the first
// keyboard or console call, and stays so until the program ends, as a PC
// keyboard behaves: nothing typed appears unless the program echoes it, and
// keys typed ahead wait to be read. The settings are saved once, and one
// restorer puts them and the cursor's visibility back on every way out.
#ifndef QUENDRIX_POSIX_TERMINAL_H
#define QUENDRIX_POSIX_TERMINAL_H

// Takes the terminal; later calls do nothing.
void TerminalEnter();

// Whether keys come from a terminal in the program's mode.
bool TerminalOwnsInput();

// Hides or shows the cursor of the terminal on standard output.
void TerminalShowCursor(bool visible);

// Gives the terminal back as it was found, and takes it again; both are safe
// inside signal handlers and keep what the program set, so that a stop and a
// continue bring the same mode back.
void TerminalRestore();
void TerminalResume();

// Whether the program's output stopped in the middle of a line; defined by
// the console, which tracks where its output is. Async-signal-safe.
bool ConsoleInMiddleOfLine();

#endif
