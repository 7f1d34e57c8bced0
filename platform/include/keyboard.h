// Keyboard: one key code at a time, without echo and without line buffering.
#ifndef QUENDRIX_PLATFORM_KEYBOARD_H
#define QUENDRIX_PLATFORM_KEYBOARD_H

#include <cstdint>

// Non-zero when a key is waiting.
int16_t KeyHit();

// Waits for a key. Keys without a character arrive as 0 and then a second code.
int16_t GetKey();

#endif
