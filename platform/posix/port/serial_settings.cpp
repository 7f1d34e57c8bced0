#include "serial_settings.h"

#include <cctype>

namespace {

struct Speed {
  int32_t baud;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};

}  // namespace

bool MakeLineSettings(int32_t baud, char parity, int16_t dataBits, int16_t stopBits,
                      LineSettings* settings) {
  const Speed* speed = nullptr;
  for (const Speed& candidate : kSpeeds) {
    if (candidate.baud == baud)
      speed = &candidate;
  }
  if (speed == nullptr || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2)
    return false;
  tcflag_t frame = kSizes[dataBits - 5] | (stopBits == 2 ? CSTOPB : 0);
  int bits = 1 + dataBits + stopBits;
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'N':
      break;
    case 'E':
      frame |= PARENB;
      ++bits;
      break;
    case 'O':
      frame |= PARENB | PARODD;
      ++bits;
      break;
    default:
      return false;
  }
  settings->baud = baud;
  settings->speed = speed->code;
  settings->frame = frame;
  settings->charTime = Duration(std::chrono::seconds(bits)) / baud;
  return true;
}

void ApplyLineSettings(const LineSettings& settings, struct termios* tio) {
  cfmakeraw(tio);
  tio->c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
  tio->c_cflag |= settings.frame | CRTSCTS | CREAD | CLOCAL;
  tio->c_cc[VMIN] = 1;
  tio->c_cc[VTIME] = 0;
  cfsetispeed(tio, settings.speed);
  cfsetospeed(tio, settings.speed);
}
