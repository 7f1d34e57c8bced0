// Whether two terminal settings agree in every field a program can change.
#ifndef QUENDRIX_TESTS_SAME_SETTINGS_H
#define QUENDRIX_TESTS_SAME_SETTINGS_H

#include <termios.h>

bool SameSettings(const struct termios& a, const struct termios& b);

#endif
