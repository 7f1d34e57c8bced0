// Keyboard: one key code at a time, without echo and without line buffering.
#ifndef QUENDRIX_PLATFORM_KEYBOARD_H
#define QUENDRIX_PLATFORM_KEYBOARD_H

#include <cstdint>

// Key codes as a PC keyboard delivers them. A key without a character of its
// own arrives as KEY_EXTENDED and then its scan code.
enum {
  KEY_EXTENDED = 0,
  KEY_BACKSPACE = 8,
  KEY_LINE_FEED = 10,
  KEY_ENTER = 13,
  KEY_ESCAPE = 27,
};

// Scan codes after KEY_EXTENDED.
enum {
  SCAN_NONE = 0,  // a key the keyboard knows no code for
  SCAN_CTRL_AT = 3,
  SCAN_F1 = 59,  // F1 to F10 are 59 to 68
  SCAN_F2 = 60,
  SCAN_F3 = 61,
  SCAN_F4 = 62,
  SCAN_F5 = 63,
  SCAN_F6 = 64,
  SCAN_F7 = 65,
  SCAN_F8 = 66,
  SCAN_F9 = 67,
  SCAN_F10 = 68,
  SCAN_HOME = 71,
  SCAN_UP_ARROW = 72,
  SCAN_PAGE_UP = 73,
  SCAN_LEFT_ARROW = 75,
  SCAN_KEYPAD_CENTRE = 76,
  SCAN_RIGHT_ARROW = 77,
  SCAN_END = 79,
  SCAN_DOWN_ARROW = 80,
  SCAN_PAGE_DOWN = 81,
  SCAN_INSERT = 82,
  SCAN_DELETE = 83,
  SCAN_F11 = 133,
  SCAN_F12 = 134,
};

// Non-zero when a key is waiting.
int16_t KeyHit();

// How many key codes, at most, can be read now without waiting. A poll that
// takes no more than these ends even on input that never runs dry.
int16_t KeysWaiting();

// Waits for a key. The end of the input reads as KEY_ENTER.
int16_t GetKey();

// Reads the keys that were waiting when it began, so that input that never
// runs dry cannot hold it, and drops them: non-zero when an Escape was among
// them.
int16_t EscapeAmongKeys();

#endif
