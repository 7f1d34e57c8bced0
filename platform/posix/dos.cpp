// The MS-DOS services as plain MS-DOS offers them; Ctrl-Break is SIGINT.
#include "dos.h"

#include "exit_guard.h"

namespace {

constexpr uint16_t kEnhancedWindowsCheck = 0x1600;

int16_t breakCheck = 0;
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

int16_t DosGetBreakCheck() {
  return breakCheck;
}

void DosSetBreakCheck(int16_t state) {
  breakCheck = state != 0 ? 1 : 0;
}

void DosSetBreakHandler(DosBreakHandler handler) {
  breakHandler = handler;
  ExitGuardSetInterruptHook(handler != nullptr ? CallBreakHandler : nullptr);
}
