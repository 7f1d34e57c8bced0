// Restores what the program changed (terminal, serial ports) on every way out:
// normal exit, SIGTERM, SIGHUP and SIGINT while no break handler takes it.
#ifndef QUENDRIX_POSIX_EXIT_GUARD_H
#define QUENDRIX_POSIX_EXIT_GUARD_H

// A restorer runs at exit or inside a signal handler: it must call only
// async-signal-safe functions and be safe to run twice.
using ExitRestorer = void (*)(int context);

// Registers a restorer; returns a slot for ExitGuardRemove, or -1 when full.
int ExitGuardAdd(ExitRestorer restorer, int context);
void ExitGuardRemove(int slot);

// Runs every registered restorer now (newest first) and forgets them.
void ExitGuardRunAll();

// SIGINT goes to this hook while it is set; a zero result ends the program
// (after the restorers) with status 0, as the break dispatch would.
using ExitInterruptHook = int (*)();
void ExitGuardSetInterruptHook(ExitInterruptHook hook);

#endif
