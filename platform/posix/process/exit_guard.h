// Restores what the program changed (terminal, serial ports, speaker) on every
// way out: a normal exit, and every signal that ends the program.
#ifndef QUENDRIX_POSIX_EXIT_GUARD_H
#define QUENDRIX_POSIX_EXIT_GUARD_H

// A restorer runs at exit or inside a signal handler: it must call only
// async-signal-safe functions and be safe to run twice.
using ExitRestorer = void (*)(int context);

// Registers a restorer; returns a slot for ExitGuardRemove, or -1 when no slot
// is free (the caller must then not change what it would restore).
int ExitGuardAdd(ExitRestorer restorer, int context);
void ExitGuardRemove(int slot);

// Runs every registered restorer now (newest first) and forgets them.
void ExitGuardRunAll();

#endif
