// Bytes of standard input, with a look-ahead so that a poll can read a byte
// without losing it and a key decoder can give back what it did not use.
#ifndef QUENDRIX_POSIX_KEY_INPUT_H
#define QUENDRIX_POSIX_KEY_INPUT_H

#include <climits>
#include <cstddef>

#include "duration.h"

enum { INPUT_TIMEOUT = -1, INPUT_END = -2 };

// A wait for a key that lasts as long as the user takes.
constexpr Duration kNoInputLimit = std::chrono::milliseconds(INT32_MAX);

// The next byte within the limit, INPUT_TIMEOUT, or INPUT_END once the input
// has ended or failed.
int ReadInputByte(Duration limit);

// True when a byte can be had at once; never blocks.
bool InputReady();

// How many bytes can be had now without waiting: those read ahead and those
// the descriptor holds. A descriptor found empty counts as empty for a
// millisecond after, without a look.
size_t InputWaiting();

// Puts bytes back in front of what is still to be read.
void UnreadInput(const unsigned char* bytes, size_t count);

// Drops what was read ahead.
void DropInputAhead();

#endif
