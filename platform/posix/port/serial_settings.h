// The line settings a port is opened with, checked before the device is touched.
#ifndef QUENDRIX_POSIX_SERIAL_SETTINGS_H
#define QUENDRIX_POSIX_SERIAL_SETTINGS_H

#include <cstdint>
#include <termios.h>

#include "duration.h"

struct LineSettings {
  int32_t baud;
  speed_t speed;
  tcflag_t frame;     // character size, parity and stop bits
  Duration charTime;  // the line time of one character
};

// False when the device cannot be driven with these values.
bool MakeLineSettings(int32_t baud, char parity, int16_t dataBits, int16_t stopBits,
                      LineSettings* settings);

// Raw mode with the settings, RTS/CTS, receiver on and modem status ignored;
// a read without data waits instead of reporting an end of file.
void ApplyLineSettings(const LineSettings& settings, struct termios* tio);

#endif
