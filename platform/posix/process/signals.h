// Every signal disposition of the program, set in one place, with one policy
// for each signal:
//   INT   Ctrl-Break: the break hook decides while one is set, else the end.
//   TERM  stops a running transfer as Escape does, and the dialogue before
//         the download-start command at its next step; at other times the end.
//   HUP   once the break hook is set the update goes on without its terminal;
//         before, the end.
//   QUIT  the end, at once.
//   TSTP  gives the shell its terminal back as it was and stops; shut out, as
//         Ctrl-Break is, once the break hook is set. CONT brings the
//         program's terminal mode back.
//   PIPE  ignored: a reader of the output that goes away must not end an update.
// "The end" restores everything (terminal, ports, speaker) and ends by the
// same signal.
#ifndef QUENDRIX_POSIX_SIGNALS_H
#define QUENDRIX_POSIX_SIGNALS_H

// Sets the dispositions once; false when the system refused one.
bool SignalsInstall();
// PIPE's alone, for a program that installs no others; false when refused.
bool SignalsIgnoreBrokenPipe();

// What gives the terminal back at a stop and takes it again at a continue,
// set by the terminal's owner when it takes it; both async-signal-safe.
void SignalsSetJobControl(void (*release)(), void (*resume)());

// A transfer begins (true) or has ended (false): while one runs, TERM only
// asks it to stop, which SignalsStopRequested then tells.
void SignalsWatchTransfer(bool running);
// Before the download-start command a TERM is held the same way.
void SignalsWatchDialogue(bool watching);
bool SignalsStopRequested();

// The Ctrl-Break hook: non-zero lets the program go on. Null removes it.
using BreakHook = int (*)();
bool SignalsSetBreakHook(BreakHook hook);

#endif
