// Text console: formatted output that shows at once, and screen operations.
#ifndef QUENDRIX_PLATFORM_CONSOLE_H
#define QUENDRIX_PLATFORM_CONSOLE_H

#include <cstdint>

enum { CURSOR_NONE = 0, CURSOR_NORMAL = 1 };

// printf to standard output, shown at once; returns the count of characters.
int16_t ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes one character at the cursor and advances it.
void ConsolePutChar(char c);

// Cursor position, counted from 1.
int16_t WhereX();
int16_t WhereY();
void GotoXY(int16_t column, int16_t row);

void ClearToEndOfLine();
void SetCursorType(int16_t shape);

// Discards typed-ahead input; writes out buffered output.
void ConsoleDiscardInput();
void ConsoleFlush();

// One line on standard error, for what the numbered messages cannot say
// (why a device could not be opened, a setting that is refused).
void ConsoleReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name that labels the lines on standard error. The shared modules label
// theirs "quendrix: ", the program they were written for; another program
// built on them (qxinfo) sets its own name once, before its first line.
void ConsoleSetProgramName(const char* name);

// Hears the cause of each ConsoleReportError line, without the label, for a
// program that also tells the causes elsewhere; null for none.
typedef void (*ConsoleErrorListener)(const char* cause);
void ConsoleListenErrors(ConsoleErrorListener listener);

// Whether standard input, standard output or standard error is a terminal.
enum { CONSOLE_INPUT = 0, CONSOLE_OUTPUT = 1, CONSOLE_ERROR = 2 };
int16_t ConsoleIsTerminal(int16_t stream);

// Text on standard error at once, as it is, for a user who watches it while
// standard output goes elsewhere (progress, the questions).
void ConsoleNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text at once on the terminal the keys come from (the controlling terminal),
// for a user whose standard output and standard error both go elsewhere.
void ConsoleTerminalNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The line that an end by a signal leaves on standard error, after the line
// on standard output is ended; null for none. The text stays the caller's
// and must live as long as it is set.
void ConsoleSetEndNote(const char* line);

// While the transfer runs the screen never holds the line: what is written
// between ConsoleFrameBegin and ConsoleFrameEnd (the display of one progress
// call) goes out whole without waiting, or is dropped while the terminal
// takes nothing, for the next frame to draw anew. Lines for standard error
// written meanwhile wait, in order, until the terminal takes them.
void ConsoleFrameBegin();
void ConsoleFrameEnd();

#endif
