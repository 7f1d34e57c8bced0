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
// the descriptor holds.
size_t InputWaiting();

// The descriptor a wait may watch for the next byte: -1 once the input has
// ended; INPUT_AHEAD when a byte has already been read ahead.
enum { INPUT_AHEAD = -2 };
int InputWaitDescriptor();
// A wait that watched the descriptor ended without it turning readable: the
// next count of what waits, right after, needs no look of its own.
void InputSeenEmpty();
// A wait found the descriptor hung up or invalid.
void InputGone();

// Puts bytes back in front of what is still to be read.
void UnreadInput(const unsigned char* bytes, size_t count);

// Drops what was read ahead.
void DropInputAhead();

#endif
