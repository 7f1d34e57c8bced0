// Control of the simulated world, for tests: a virtual clock that every wait
// advances, a serial line to an in-process peer, an 80x25 screen, scripted
// keys, recorded tones and the DOS services of a chosen world.
#ifndef QUENDRIX_SIM_H
#define QUENDRIX_SIM_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "line_peer.h"
#include "serial.h"

namespace sim {

// A fresh world: clock at 0, blank screen with the cursor at column 1 row 1,
// no keys, no tones, no peer, line timing off, every port present.
void Reset();

int64_t NowUs();
inline int64_t NowMs() {
  return NowUs() / 1000;
}

// When a wait would take the clock past limitMs, onExceeded runs instead (a
// run that holds the program for ever is a finding, not a hang of the tests).
void SetTimeLimit(int64_t limitMs, std::function<void()> onExceeded);

// ---- serial line -----------------------------------------------------------

// The far end of the line (not owned). Without one the line is silent.
void AttachPeer(LinePeer* peer);

// 10 bits a byte at 19200 baud in both directions, instead of instant bytes.
void SetLineTiming(bool on);

// The adapter holds CTS low from fromMs to untilMs: nothing leaves the
// transmit buffer (PORT_TRANSMIT_QUEUE characters) meanwhile.
void HoldCtsLow(int64_t fromMs, int64_t untilMs);

// Whether the port with this library number (0..3) can be opened.
void SetPortPresent(int port, bool present);

struct LineByte {
  int64_t timeUs;  // when the byte was complete at the far end
  bool fromHost;
  uint8_t byte;
};
const std::vector<LineByte>& LineLog();
// Whether bytes are kept in the log (on after Reset); long runs can do without.
void SetLineLog(bool on);
std::string HostBytes();     // everything the program put on the line, in order
std::string AdapterBytes();  // everything the far end sent, in order

struct PortState {
  bool open;
  int opens;
  int closes;
  bool rtsCts;
  bool rts;
  bool dtr;
};
PortState Port();
// The record of the open port, or null.
PORT* OpenPort();

// ---- console ---------------------------------------------------------------

// Row 1..25 of the virtual screen, 80 characters.
std::string ScreenRow(int row);
int CursorColumn();
int CursorRow();
int CursorShape();  // CURSOR_NONE or CURSOR_NORMAL

// Everything formatted output and ConsolePutChar wrote, in order, as written.
std::string Transcript();
std::string ErrorOutput();
// The records sent to the system log, each as "socket|line", the socket "-"
// for the system's own log.
std::vector<std::string> SystemLogRecords();

// Whether standard output and standard error count as terminals (both do
// after Reset). The virtual screen is drawn either way.
void SetTerminals(bool output, bool error);
// Whether standard input counts as a terminal (it does after Reset), and what
// the program wrote to the controlling terminal besides its outputs.
void SetInputTerminal(bool input);
std::string TerminalNotes();
// The line an end by a signal would leave now.
std::string EndNote();

// Called after every change of the screen, the cursor or its shape, so a
// test can follow a display that the program redraws.
void OnConsoleChange(std::function<void()> observer);

// The terminal takes no output from fromMs to untilMs (held by Ctrl-S, a
// session nobody reads): the display the transfer draws meanwhile does not
// reach it.
void StallConsole(int64_t fromMs, int64_t untilMs);

// ---- keyboard --------------------------------------------------------------

// Key codes that become available at atMs (two codes for keys without a
// character: 0 and the scan code). Keys are read in order; a discard of
// typed-ahead input drops the keys from before the present instant. Past the
// last key the input has ended, which reads as Enter.
void QueueKeys(int64_t atMs, const std::vector<int>& codes);
void QueueText(int64_t atMs, const std::string& text);
// Number of codes the program has read so far.
int KeysRead();
// Input buffer discards the program made.
int InputDiscards();

// ---- speaker ---------------------------------------------------------------

struct Tone {
  int64_t timeUs;
  int hertz;  // 0: speaker off
};
const std::vector<Tone>& Tones();

// ---- DOS services ----------------------------------------------------------

enum class DosWorld {
  PlainDos,
  Windows31,          // 3.1 and later, any mode
  Windows30Enhanced,  // also Windows/386 2.x
  TaskSwitcher,       // MS-DOS with the DOS task switcher
  Windows30Standard,  // 3.0 in real or standard mode
};
void SetDosWorld(DosWorld world);
// Multiplex functions (AX) in the order they were issued.
const std::vector<uint16_t>& MultiplexCalls();

int BreakCheckState();
void SetBreakCheckState(int state);

// A Ctrl-Break when the clock reaches atMs. With a handler installed the
// handler is called; without one the break would have ended the program.
void RaiseBreakAt(int64_t atMs);
int BreakHandlerCalls();
bool BreakEndedProgram();

// A termination request (SIGTERM) when the clock reaches atMs: a running
// transfer, or the dialogue before the download-start command, is asked to
// stop; at any other time it would end the program.
void RaiseTerminateAt(int64_t atMs);
bool TerminateEndedProgram();

// The program is stopped (SIGSTOP) when the clock reaches atMs and continued
// forMs later; the line and the adapter go on meanwhile.
void StopProgramAt(int64_t atMs, int64_t forMs);

}  // namespace sim

#endif
