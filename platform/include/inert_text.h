// Text from outside the program (the update file, the adapter, a file name)
// as it may be shown on a terminal or written to a log: every C0 control
// character, DEL and every C1 control made visible as INERT_MARK, so that it
// cannot move the cursor, clear the screen or retitle a window. C1 controls
// are the characters U+0080 to U+009F where the locale is UTF-8, the bytes
// 0x80 to 0x9F elsewhere (a CSI on a terminal that is not UTF-8); other bytes
// of 0x80 and above pass, so that UTF-8 and code-page names show as they are.
#ifndef QUENDRIX_PLATFORM_INERT_TEXT_H
#define QUENDRIX_PLATFORM_INERT_TEXT_H

#include <cstddef>

enum { INERT_MARK = '?' };

// Copies text into shown (size bytes, the terminator included), cut to fit;
// returns shown.
const char* InertText(const char* text, char* shown, size_t size);

#endif
