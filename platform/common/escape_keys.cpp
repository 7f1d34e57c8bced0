#include "keyboard.h"

int16_t EscapeAmongKeys() {
  int16_t escape = 0;
  for (int16_t waiting = KeysWaiting(); waiting > 0 && KeyHit(); --waiting) {
    const int16_t key = GetKey();
    if (key == KEY_EXTENDED && KeyHit())
      GetKey();  // the scan code of a key without a character
    else if (key == KEY_ESCAPE)
      escape = 1;
  }
  return escape;
}
