// Signs of life during the long waits (the probe, the adapter's restart):
// the seconds waited, drawn after the cursor and erased before the next text,
// so that the screen the program leaves is the one it always left. On
// standard error, as a line every few seconds, for a user who watches that
// alone and for standard error that is no terminal. Off until the program
// turns them on.
#ifndef QUENDRIX_LIFE_SIGN_H
#define QUENDRIX_LIFE_SIGN_H

#include <cstdint>

void LifeSignsEnable(int16_t on);
int16_t LifeSignsEnabled();

// The wait called what has lasted this many seconds.
void LifeSignWaited(const char* what, int32_t seconds);

// Erases what LifeSignWaited drew; the cursor stays where the wait began.
void LifeSignErase();

#endif
