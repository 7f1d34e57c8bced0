#include "life_sign.h"

#include "console.h"
#include "message.h"

// A line on standard error every this many seconds of one wait.
enum { LINE_EVERY_SECONDS = 5 };

static int16_t Enabled = 0;
static int16_t Drawn = 0;
static int32_t LastLineSeconds = 0;

void LifeSignsEnable(int16_t on) {
  Enabled = on;
}

int16_t LifeSignsEnabled() {
  return Enabled;
}

void LifeSignWaited(const char* what, int32_t seconds) {
  if (Enabled == 0 || seconds <= 0)
    return;
  if (ConsoleIsTerminal(CONSOLE_OUTPUT)) {
    const int16_t column = WhereX();
    const int16_t row = WhereY();
    ConsolePrintf(" %ld s", static_cast<long>(seconds));
    ClearToEndOfLine();
    GotoXY(column, row);
    Drawn = 1;
  }
  // A line for the user who watches standard error alone, and for standard
  // error that is no terminal, whatever shows on the screen.
  const bool lines = ScreenOnStandardError() != 0 || ConsoleIsTerminal(CONSOLE_ERROR) == 0;
  if (!lines || seconds / LINE_EVERY_SECONDS <= LastLineSeconds / LINE_EVERY_SECONDS)
    return;
  LastLineSeconds = seconds;
  ConsoleNotice("quendrix: %s: %ld s\n", what, static_cast<long>(seconds));
}

void LifeSignErase() {
  // Reset even when nothing was drawn, or the next wait would stay silent until it outlasted this
  // one.
  LastLineSeconds = 0;
  if (Drawn == 0)
    return;
  ClearToEndOfLine();
  Drawn = 0;
}
