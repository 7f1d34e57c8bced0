// A child for the console and keyboard tests: it runs the posix console and
// keyboard on whatever its standard streams are, as the tests arrange them.
//   console_probe keys OPS   one letter per operation, in order:
//                            g read a key (and its second code), h poll for a key,
//                            d discard typed-ahead input, w wait for a whole line,
//                            b install the break handler, c print the breaks seen
//   console_probe screen NAME  draw one of the screens below, the program's
//                            transfer display among them
//   console_probe tone       one tone sequence
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "console.h"
#include "dos.h"
#include "fixtures.h"
#include "keyboard.h"
#include "modem.h"
#include "pseudo_terminal.h"
#include "pty_runner.h"
#include "serial.h"
#include "scratch_dir.h"
#include "speaker.h"
#include "terminal_adapter.h"
#include "timing.h"

namespace {

volatile sig_atomic_t breaks = 0;

int16_t CountBreak() {
  breaks = breaks + 1;
  return 1;
}

void RunKeys(const char* operations) {
  for (const char* op = operations; *op != '\0'; ++op) {
    switch (*op) {
      case 'g': {
        int16_t code = GetKey();
        if (code == 0)
          ConsolePrintf("key 0 %d\n", GetKey());
        else
          ConsolePrintf("key %d\n", code);
        break;
      }
      case 'h':
        ConsolePrintf("hit %d\n", KeyHit());
        break;
      case 'd':
        ConsoleDiscardInput();
        break;
      case 'w': {
        struct pollfd input = {STDIN_FILENO, POLLIN, 0};
        while (poll(&input, 1, -1) < 0) {
        }
        break;
      }
      case 'b':
        DosSetBreakHandler(CountBreak);
        break;
      case 'c':
        ConsolePrintf("breaks %d\n", static_cast<int>(breaks));
        break;
    }
  }
  ConsolePrintf("end\n");
}

// The program's own progress display: a real transfer of a file of 2432
// bytes (42 % after the first block) to the adapter model on a
// pseudo-terminal, behind the text that announces it.
void Transfer() {
  ScratchDir dir;
  const std::string file = dir.Write("update.qx", Payload(2432));
  AdapterSettings settings;
  settings.faults.insert(Fault::kDownloadAtOpen);
  TerminalAdapter adapter(settings);
  PseudoTerminal pty(PseudoTerminal::ForLinePeer());
  PtyRunner runner(pty.master(), adapter);
  std::thread line([&runner] { runner.Run(); });
  PortNameDevice(COM2, pty.path().c_str());

  ConsolePrintf("Reading terminal adapter parameters...");
  GotoXY(1, WhereY());
  ClearToEndOfLine();
  ConsolePrintf("Terminal adapter (COM2):\n");
  ConsolePrintf("Quendrix is proceeding...");
  if (ModemOpen(1, 2) == 1 && ModemTransfer(file.c_str()) == 1)
    ConsolePrintf("done.\n");
  ModemClose();
  runner.Stop();
  line.join();
}

// A move to another row and back.
void Rows() {
  ConsolePrintf("first\nsecond");
  GotoXY(3, 1);
  ConsolePrintf("X");
  GotoXY(7, 2);
  ConsolePrintf("!\n");
}

// An answer ended by CR LF written character by character.
void Answer() {
  ConsolePrintf("Proceed? (Y/N) ");
  ConsolePrintf("%c", 'y');
  ConsolePutChar('\r');
  ConsolePutChar('\n');
  ConsolePrintf("next\n");
}

void Hidden() {
  SetCursorType(CURSOR_NONE);
  ConsolePrintf("hidden\n");
  for (;;)
    pause();
}

void RunScreen(const char* name) {
  if (std::strcmp(name, "transfer") == 0)
    Transfer();
  else if (std::strcmp(name, "rows") == 0)
    Rows();
  else if (std::strcmp(name, "answer") == 0)
    Answer();
  else if (std::strcmp(name, "hidden") == 0)
    Hidden();
}

void Tone() {
  SpeakerOn(270);
  Delay(100);
  SpeakerOff();
  Delay(30);
  SpeakerOn(480);
  Delay(100);
  SpeakerOff();
  ConsolePrintf("sung\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "keys") == 0)
    RunKeys(argv[2]);
  else if (argc >= 3 && std::strcmp(argv[1], "screen") == 0)
    RunScreen(argv[2]);
  else if (argc >= 2 && std::strcmp(argv[1], "tone") == 0)
    Tone();
  else
    return 2;
  return 0;
}
