// Text from outside the program (the update file, the adapter, a file name)
// as it may be shown on a terminal or written to a log: every C0 control
// character and DEL made visible as INERT_MARK, so that it cannot move the
// cursor, clear the screen or retitle a window. Bytes of 0x80 and above pass,
// so that UTF-8 and code-page names show as they are.
#ifndef QUENDRIX_PLATFORM_INERT_TEXT_H
#define QUENDRIX_PLATFORM_INERT_TEXT_H

#include <cstddef>

enum { INERT_MARK = '?' };

// Copies text into shown (size bytes, the terminator included), cut to fit;
// returns shown.
const char* InertText(const char* text, char* shown, size_t size);

#endif
