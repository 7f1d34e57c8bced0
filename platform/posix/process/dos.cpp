// The MS-DOS services as plain MS-DOS offers them; Ctrl-Break is SIGINT.
#include "dos.h"

#include "signals.h"

namespace {

constexpr uint16_t kEnhancedWindowsCheck = 0x1600;

DosBreakHandler volatile breakHandler = nullptr;

int CallBreakHandler() {
  DosBreakHandler handler = breakHandler;
  return handler != nullptr ? handler() : 0;
}

}  // namespace

void DosMultiplex(DosRegisters* registers) {
  // No multiplex handler answers anything but the enhanced-mode check, whose
  // AL of 00h says that no Windows is there.
  if (registers->ax == kEnhancedWindowsCheck)
    registers->ax &= 0xff00;
}

// A signal arrives whenever it is raised: there is no checking state to keep.
int16_t DosGetBreakCheck() {
  return 0;
}

void DosSetBreakCheck(int16_t) {}

void DosSetBreakHandler(DosBreakHandler handler) {
  breakHandler = handler;
  SignalsSetBreakHook(handler != nullptr ? CallBreakHandler : nullptr);
}
