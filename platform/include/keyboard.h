// Keyboard: one key code at a time, without echo and without line buffering.
#ifndef QUENDRIX_PLATFORM_KEYBOARD_H
#define QUENDRIX_PLATFORM_KEYBOARD_H

#include <cstdint>

// Non-zero when a key is waiting.
int16_t KeyHit();

// How many key codes, at most, can be read now without waiting. A poll that
// takes no more than these ends even on input that never runs dry.
int16_t KeysWaiting();

// Waits for a key. Keys without a character arrive as 0 and then a second code.
int16_t GetKey();

#endif
