// MS-DOS services: the multiplex interrupt and Ctrl-Break.
#ifndef QUENDRIX_PLATFORM_DOS_H
#define QUENDRIX_PLATFORM_DOS_H

#include <cstdint>

struct DosRegisters {
  uint16_t ax, bx, cx, dx, es, di;
};

// Issues the multiplex interrupt with the registers; they hold the answer afterwards.
void DosMultiplex(DosRegisters* registers);

// The extended Ctrl-Break checking state: 0 off, 1 on.
int16_t DosGetBreakCheck();
void DosSetBreakCheck(int16_t state);

// The Ctrl-Break handler: its result decides, non-zero lets the program go on.
using DosBreakHandler = int16_t (*)();
void DosSetBreakHandler(DosBreakHandler handler);

#endif
