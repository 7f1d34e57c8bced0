// Whether the program runs inside Microsoft Windows.
#ifndef QUENDRIX_WINCHECK_H
#define QUENDRIX_WINCHECK_H

#include <cstdint>

int16_t CheckWindows();

#endif
