// Tells whether the program runs inside Microsoft Windows, through the
// multiplex interrupt's installation checks, most specific first.
#include "wincheck.h"

#include "dos.h"

static DosRegisters Multiplex(uint16_t function) {
  DosRegisters registers{};
  registers.ax = function;
  DosMultiplex(&registers);
  return registers;
}

int16_t CheckWindows() {
  // Windows 3.1 and later identify themselves.
  if (Multiplex(0x160A).ax == 0)
    return 1;
  // Enhanced-mode Windows 3.0 and Windows/386 2.x.
  if ((Multiplex(0x1600).ax & 0x7F) != 0)
    return 1;
  // Nothing answers the real/standard-mode check: plain MS-DOS.
  if (Multiplex(0x4680).ax != 0)
    return 0;
  // The DOS task switcher answers that check too.
  DosRegisters switcher{};
  switcher.ax = 0x4B02;
  switcher.bx = 0;
  switcher.es = 0;
  switcher.di = 0;
  DosMultiplex(&switcher);
  if (switcher.ax == 0)
    return 0;
  // Windows 3.0 in real or standard mode: close the start-up broadcast we opened.
  if (Multiplex(0x1605).cx != 0xFFFF)
    Multiplex(0x1606);
  return 1;
}
