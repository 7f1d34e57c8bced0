// Block 0 of a batch, which announces the file, and whether a file can be
// announced at all. The access test and the sender both ask here, so a file
// that passes the one is a file the other can frame.
#ifndef QUENDRIX_PROTOCOL_YMODEM_HEADER_H
#define QUENDRIX_PROTOCOL_YMODEM_HEADER_H

#include <cstdint>

#include "files.h"
#include "ymodem_bytes.h"

// Lays out the data of block 0 (YMODEM_SMALL_BLOCK bytes): the base name after
// the last "/", "\\" or ":" in lower case, NUL, the length in decimal, a
// blank, the stamp in octal, a blank, "0", NUL fill. 0 when the file can be
// announced; -1 when the name is empty or does not fit with its fields, or the
// length is beyond the sender's range, and then cause (FILE_CAUSE_SIZE bytes),
// when not null, says why.
int16_t YmodemFrameHeader(uint8_t* data, const char* fileName, const FileFacts* facts, char* cause);

// Whether the sender can send the named file: its search finds it and block 0
// can announce it. 0, or -1 with why in cause as above.
int16_t YmodemFileSendable(const char* fileName, char* cause);

#endif
