// The control API tests use to set up and read back the simulated world.
#include <cstring>

#include "world.h"

namespace sim {

// Replaces the whole world, so whatever was set, queued or attached before is lost: call it first.
// The screen is filled with spaces because ScreenRow returns its cells as they are.
void Reset() {
  World& w = TheWorld();
  w = World();
  std::memset(w.screen, ' ', sizeof w.screen);
}

void SetTimeLimit(int64_t limitMs, std::function<void()> onExceeded) {
  // The API takes milliseconds and the world keeps nanoseconds: 5 becomes 5000000.
  TheWorld().limitNs = limitMs * 1000000;
  TheWorld().onLimit = std::move(onExceeded);
}

int64_t NowUs() {
  return TheWorld().nowNs / 1000;
}

// Only the pointer is stored, so the peer must stay alive as long as it is attached.
void AttachPeer(LinePeer* peer) {
  TheWorld().peer = peer;
}

void SetLineTiming(bool on) {
  TheWorld().lineTiming = on;
}

void HoldCtsLow(int64_t fromMs, int64_t untilMs) {
  TheWorld().ctsHolds.push_back({fromMs * 1000000, untilMs * 1000000});
}

void SetPortPresent(int port, bool present) {
  // Ports are numbered 0 to 3; any other number is ignored.
  if (port >= 0 && port < 4)
    TheWorld().present[port] = present;
}

// A reference to the live log, not a copy: it changes as the world runs and is emptied by Reset.
// HostBytes and AdapterBytes return copies.
const std::vector<LineByte>& LineLog() {
  return TheWorld().lineLog;
}

void SetLineLog(bool on) {
  TheWorld().keepLineLog = on;
}

namespace {
// Picks one direction out of the shared log, in the order logged.
std::string BytesFrom(bool fromHost) {
  std::string bytes;
  for (const LineByte& b : TheWorld().lineLog) {
    if (b.fromHost == fromHost)
      bytes += static_cast<char>(b.byte);
  }
  return bytes;
}
}  // namespace

std::string HostBytes() {
  return BytesFrom(true);
}
std::string AdapterBytes() {
  return BytesFrom(false);
}

PortState Port() {
  return TheWorld().port;
}

std::string ScreenRow(int row) {
  if (row < 1 || row > 25)
    return std::string();
  // The length is given because a row is filled to its end with no terminating zero. Trailing
  // spaces stay, so the result has 80 characters.
  return std::string(TheWorld().screen[row - 1], 80);
}

int CursorColumn() {
  return TheWorld().column;
}
int CursorRow() {
  return TheWorld().row;
}
int CursorShape() {
  return TheWorld().cursorShape;
}
std::string Transcript() {
  return TheWorld().transcript;
}
std::string ErrorOutput() {
  return TheWorld().errors;
}
void SetTerminals(bool output, bool error) {
  TheWorld().outputTerminal = output;
  TheWorld().errorTerminal = error;
}
void OnConsoleChange(std::function<void()> observer) {
  TheWorld().consoleObserver = std::move(observer);
}

// All codes get the same instant and keep their order. Keys go to the back of the queue and
// ConsoleDiscardInput stops at the first one not yet past, so queue them in order of time.
void QueueKeys(int64_t atMs, const std::vector<int>& codes) {
  for (int code : codes)
    TheWorld().keys.push_back({atMs * 1000000, code});
}

void QueueText(int64_t atMs, const std::string& text) {
  // Taken as unsigned, so a byte such as 0xE9 becomes code 233 and not a negative one.
  for (unsigned char c : text)
    TheWorld().keys.push_back({atMs * 1000000, c});
}

int KeysRead() {
  return TheWorld().keysRead;
}
int InputDiscards() {
  return TheWorld().inputDiscards;
}

const std::vector<Tone>& Tones() {
  return TheWorld().tones;
}

void SetDosWorld(DosWorld world) {
  TheWorld().dosWorld = world;
}
const std::vector<uint16_t>& MultiplexCalls() {
  return TheWorld().multiplexCalls;
}

int BreakCheckState() {
  return TheWorld().breakCheck;
}
void SetBreakCheckState(int state) {
  TheWorld().breakCheck = state;
}

void RaiseBreakAt(int64_t atMs) {
  TheWorld().breaks.push_back(atMs * 1000000);
}
int BreakHandlerCalls() {
  return TheWorld().breakHandlerCalls;
}
bool BreakEndedProgram() {
  return TheWorld().breakEnded;
}

void RaiseTerminateAt(int64_t atMs) {
  TheWorld().terminations.push_back(atMs * 1000000);
}
bool TerminateEndedProgram() {
  return TheWorld().terminateEnded;
}

void StallConsole(int64_t fromMs, int64_t untilMs) {
  TheWorld().consoleStalls.push_back({fromMs * 1000000, untilMs * 1000000});
}

// The second value is a length, unlike the end that StallConsole takes: 100 and 50 mean a stop at
// 100 ms that lasts 50 ms.
void StopProgramAt(int64_t atMs, int64_t forMs) {
  TheWorld().stops.push_back({atMs * 1000000, forMs * 1000000});
}

}  // namespace sim
