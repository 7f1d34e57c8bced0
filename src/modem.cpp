// MODEM: the serial link to the terminal adapter: the AT command channel, the
// probe for a receiver that already waits, and the file transfer with its
// spinner and percentage.
#include "modem.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "keyboard.h"
#include "life_sign.h"
#include "message.h"
#include "progress_line.h"
#include "report.h"
#include "secret.h"
#include "timing.h"
#include "trace.h"
#include "ymodem_bytes.h"

const ModemProfile ModemProfiles[MODEM_PROFILE_COUNT] = {
    {1,
     "AT",
     "\r\n",
     {{CMD_ECHO_ON, "E1"},
      {CMD_ECHO_OFF, "E0"},
      {CMD_VERBOSE, "V1"},
      {CMD_NUMERIC, "V0"},
      {CMD_IDENTIFY, "I8"},
      {CMD_PLAIN, ""},
      {CMD_QUERY_PASSWORD, "%P1?"},
      {CMD_SET_PASSWORD, "%P1="},
      {CMD_START_DOWNLOAD, "$Y="},
      {CMD_ATTENTION, ""},
      {CMD_PREPARE, "&FE0\\Q3"},
      {CMD_FACTORY_RESET, "&F"},
      {0, ""},
      {0, ""},
      {0, ""}},
     {{MR_OK, "OK", "0"},
      {MR_ERROR, "ERROR", "4"},
      {MR_READY, "READY", ""},
      {0, "", ""},
      {0, "", ""}}},
};

static PORT* ModemPort = nullptr;

static int16_t OpenProfileId = 0;
// The file bytes put on the line since the port was opened.
static int32_t BytesSent = 0;
static int16_t OpenProfileIndex = -1;
static int16_t Heard = MODEM_HEARD_NOTHING;
static int16_t LineGone = 0;
static int32_t LineFailures = 0;

// Notes a device that failed under the port; passes the status on.
static int16_t Watched(int16_t status) {
  if (status == SERIAL_DEVICE_ERROR) {
    LineGone = 1;
    ++LineFailures;
  }
  return status;
}

enum { COMMAND_LINE_SIZE = 128, RESPONSE_LINE_SIZE = 80, COMMAND_WRITE_RETRIES = 10 };

// The commands whose argument is a password.
static const int16_t PASSWORD_COMMANDS[] = {CMD_SET_PASSWORD, CMD_START_DOWNLOAD};

// Whether a text line may carry the adapter's password: from its query until
// the start command, which comes after every wait for it.
static int16_t PasswordMayArrive = 0;

static const ModemCommandSlot* FindCommand(const ModemProfile& profile, int16_t commandId) {
  for (const ModemCommandSlot& candidate : profile.commands) {
    if (candidate.id == commandId)
      return &candidate;
  }
  return nullptr;
}

// What a line of the adapter says; *text is where it begins, past the line
// ends and tabs before it.
static int16_t Classify(const char* line, const char** text) {
  const char* rest = line;
  while (*rest == '\r' || *rest == '\n' || *rest == '\t')
    ++rest;
  *text = rest;
  if (*rest == '\0')
    return MR_NONE;
  for (const ModemResponseSlot& slot : ModemProfiles[OpenProfileIndex].responses) {
    if (std::strcmp(rest, slot.verbose) == 0 || std::strcmp(rest, slot.numeric) == 0)
      return slot.id;
  }
  return MR_TEXT;
}

// Where a password begins in a line of the channel, for the trace: the
// argument of a command that carries one, sent or echoed, and every text line
// that may answer its query.
static int32_t PasswordStart(const char* line, int16_t direction) {
  if (OpenProfileId == 0)
    return -1;
  const ModemProfile& profile = ModemProfiles[OpenProfileIndex];
  const char* text = nullptr;
  const int16_t kind = Classify(line, &text);
  const size_t prefixLength = std::strlen(profile.prefix);
  for (int16_t commandId : PASSWORD_COMMANDS) {
    const char* command = FindCommand(profile, commandId)->text;
    const size_t commandLength = std::strlen(command);
    if (std::strncmp(text, profile.prefix, prefixLength) == 0 &&
        std::strncmp(text + prefixLength, command, commandLength) == 0)
      return static_cast<int32_t>(text - line + prefixLength + commandLength);
  }
  if (direction == TRACE_RECEIVED && PasswordMayArrive != 0 && kind == MR_TEXT)
    return static_cast<int32_t>(text - line);
  return -1;
}

// The port in the trace: its device, where the name came from, the settings.
static void TracePort(int16_t port, bool opened) {
  char device[PATH_MAX];
  const int16_t origin = PortDeviceName(PortOfComNumber(port), device, sizeof device);
  char named[48];
  if (origin == PORT_NAME_SETTING)
    std::snprintf(named, sizeof named, "set by QUENDRIX_COM%d", port);
  else if (origin == PORT_NAME_EMPTY_SETTING)
    std::snprintf(named, sizeof named, "QUENDRIX_COM%d is empty", port);
  else if (origin == PORT_NAME_GIVEN)
    std::snprintf(named, sizeof named, "named on the command line");
  else
    std::snprintf(named, sizeof named, "the default: QUENDRIX_COM%d is not set", port);
  TraceRecord("port COM%d: %s (%s), %ld %d%c%d RTS/CTS%s", port, device, named,
              static_cast<long>(MODEM_BAUD), MODEM_DATA_BITS, MODEM_PARITY, MODEM_STOP_BITS,
              opened ? "" : ", not opened");
}

int16_t ModemOpen(int16_t profileId, int16_t port) {
  if (OpenProfileId != 0)
    return 0;
  int16_t index = -1;
  for (int16_t i = 0; i < MODEM_PROFILE_COUNT; ++i) {
    if (ModemProfiles[i].id == profileId) {
      index = i;
      break;
    }
  }
  if (index < 0)
    return 0;
  OpenProfileIndex = index;
  BytesSent = 0;
  if (port < 1 || port > 4)
    return 0;
  ModemPort = PortOpenGreenleaf(PortOfComNumber(port), MODEM_BAUD, MODEM_PARITY, MODEM_DATA_BITS,
                                MODEM_STOP_BITS);
  TracePort(port, ModemPort->status >= 0);
  if (ModemPort->status < 0)
    return 0;
  ModemPort->UseRtsCts(ModemPort, 1);
  OpenProfileId = profileId;
  TraceConceal(PasswordStart);
  Heard = MODEM_HEARD_NOTHING;
  LineGone = 0;
  return 1;
}

int16_t ModemClose() {
  if (OpenProfileId == 0)
    return 0;
  ModemCommand(CMD_FACTORY_RESET, nullptr);
  Delay(1000);
  ModemPort->SetRts(ModemPort, 0);
  ModemPort->SetDtr(ModemPort, 0);
  return ModemRelease();
}

int16_t ModemRelease() {
  if (OpenProfileId == 0)
    return 0;
  ModemPort->Close(ModemPort);
  TraceConceal(nullptr);
  PasswordMayArrive = 0;
  OpenProfileId = 0;
  OpenProfileIndex = -1;
  return 1;
}

// Appends text at *used; false when it would not leave room for the terminator.
static bool AppendText(char* line, size_t* used, const char* text) {
  size_t length = std::strlen(text);
  if (*used + length >= COMMAND_LINE_SIZE)
    return false;
  std::memcpy(line + *used, text, length + 1);
  *used += length;
  return true;
}

int16_t ModemCommand(int16_t commandId, const char* argument) {
  if (OpenProfileId == 0)
    return 0;
  const ModemProfile& profile = ModemProfiles[OpenProfileIndex];
  const ModemCommandSlot* slot = FindCommand(profile, commandId);
  if (slot == nullptr)
    return 0;
  char line[COMMAND_LINE_SIZE];
  size_t used = 0;
  line[0] = '\0';
  if (!AppendText(line, &used, profile.prefix) || !AppendText(line, &used, slot->text) ||
      (argument != nullptr && !AppendText(line, &used, argument)) ||
      !AppendText(line, &used, profile.suffix))
    return 0;
  if (commandId == CMD_QUERY_PASSWORD || commandId == CMD_START_DOWNLOAD)
    PasswordMayArrive = commandId == CMD_QUERY_PASSWORD;
  int16_t result = Watched(WriteStringTimed(ModemPort, line, -1, 1000));
  int16_t retries = COMMAND_WRITE_RETRIES;
  while (result != 0 && LineGone == 0 && retries-- > 0)
    result = Watched(WriteStringTimed(ModemPort, line, -1, 1000));
  WipeSecret(line, sizeof line);
  return result == 0 ? 1 : 0;
}

static void Hear(int16_t kind) {
  if (kind > Heard)
    Heard = kind;
}

int16_t ModemHeard() {
  return Heard;
}

int16_t ModemLineGone() {
  return LineGone;
}

int32_t ModemLineFailures() {
  return LineFailures;
}

static bool SameIgnoringCase(char c, char upper) {
  return c == upper || (upper >= 'A' && upper <= 'Z' && c == upper - 'A' + 'a');
}

// Whether a line holds nothing but the receiver's requests for a file.
static bool OnlyRequests(const char* line) {
  if (*line == '\0')
    return false;
  for (; *line != '\0'; ++line) {
    if (*line != static_cast<char>(YMODEM_REQUEST_G))
      return false;
  }
  return true;
}

// What a line that is no answer is: the echo of a command begins with the
// profile's prefix; a line with bytes that are no text is noise.
static int16_t KindOfLine(const char* line) {
  if (OnlyRequests(line))
    return MODEM_HEARD_REQUESTS;
  const char* prefix = ModemProfiles[OpenProfileIndex].prefix;
  size_t i = 0;
  while (prefix[i] != '\0' && SameIgnoringCase(line[i], prefix[i]))
    ++i;
  if (prefix[i] == '\0')
    return MODEM_HEARD_ECHO;
  for (const char* c = line; *c != '\0'; ++c) {
    if ((*c < 0x20 || *c > 0x7E) && *c != '\t')
      return MODEM_HEARD_BYTES;
  }
  return MODEM_HEARD_TEXT;
}

// What a line read by ModemResponse says, with its text into buffer.
static int16_t Answer(const char* line, int16_t status, char* buffer, int16_t length) {
  // A line end alone came back too.
  if (ModemPort->count > 0 || status == SERIAL_OK)
    Hear(MODEM_HEARD_BYTES);
  if (ModemPort->count == 0 || line[0] == '\0')
    return MR_NONE;
  const char* rest = nullptr;
  const int16_t result = Classify(line, &rest);
  if (result == MR_NONE)
    return MR_NONE;
  if (result != MR_TEXT) {
    Hear(MODEM_HEARD_ANSWERS);
    return result;
  }
  Hear(KindOfLine(rest));
  if (buffer != nullptr && length >= 1) {
    std::strncpy(buffer, rest, static_cast<size_t>(length));
    buffer[length - 1] = '\0';
  }
  return MR_TEXT;
}

int16_t ModemResponse(char* buffer, int16_t length) {
  if (OpenProfileId == 0)
    return MR_NONE;
  char line[RESPONSE_LINE_SIZE];
  const int16_t status =
      Watched(ReadStringTimed(ModemPort, line, RESPONSE_LINE_SIZE, 13, MODEM_RESPONSE_LIMIT_MS));
  const int16_t result = Answer(line, status, buffer, length);
  // A line may carry the adapter's password.
  WipeSecret(line, sizeof line);
  return result;
}

int16_t ModemDiscardInput() {
  if (OpenProfileId == 0)
    return 0;
  return ClearRXBuffer(ModemPort) == SERIAL_OK ? 1 : 0;
}

int16_t ModemAwaitQuiet(int32_t quietMs, int32_t limitMs) {
  if (OpenProfileId == 0)
    return 0;
  ClearRXBuffer(ModemPort);
  enum { DROPPED_SHOWN = 64 };
  char dropped[DROPPED_SHOWN];
  int16_t count = 0;
  long more = 0;
  int16_t quiet = 0;
  const int64_t endMs = ModemClockMs() + limitMs;
  for (;;) {
    const int64_t leftMs = endMs - ModemClockMs();
    if (leftMs <= 0)
      break;
    const int16_t c = Watched(
        ReadCharTimed(ModemPort, static_cast<int32_t>(leftMs < quietMs ? leftMs : quietMs)));
    if (c == SERIAL_TIMEOUT) {
      quiet = leftMs >= quietMs ? 1 : 0;
      break;
    }
    if (c < 0)
      break;
    if (count < DROPPED_SHOWN)
      dropped[count++] = static_cast<char>(c);
    else
      ++more;
  }
  if (count > 0) {
    char note[48] = "";
    if (more > 0)
      std::snprintf(note, sizeof note, " and %ld more", more);
    TraceCharacters("dropped", dropped, static_cast<size_t>(count), note);
  }
  return quiet;
}

int64_t ModemClockMs() {
  return OpenProfileId != 0 ? PortClockMs(ModemPort) : ClockMs();
}

int16_t ModemCancelReceiver() {
  if (OpenProfileId == 0)
    return 0;
  YmodemCancel(ModemPort);
  return 1;
}

// What the probe read, for the trace: the first characters and how many more,
// and the seconds that passed without one.
enum { PROBE_SHOWN = 64 };
struct ProbeRecord {
  char shown[PROBE_SHOWN];
  int16_t count;
  int32_t more;
  int16_t timeouts;
};

// A line that keeps sending characters that decide nothing (line feeds
// without end) cannot hold the probe: it ends by this time at the latest, as
// a silent one does after its six time-outs.
static const int64_t PROBE_LIMIT_MS = 10000;
static const int64_t PROBE_READ_MS = 1000;

// The character that decided the last probe, folded to upper case; -1 when
// none did.
static int16_t ProbeDecider = -1;

static int16_t Probe(ProbeRecord* probe) {
  int16_t pending = 0;  // 1: O seen, 2: O and K seen
  int16_t allowance = 5;
  const int64_t endMs = ClockMs() + PROBE_LIMIT_MS;
  for (;;) {
    const int64_t leftMs = endMs - ClockMs();
    if (leftMs <= 0)
      return MR_NONE;
    int16_t c = Watched(ReadCharTimed(
        ModemPort, static_cast<int32_t>(leftMs < PROBE_READ_MS ? leftMs : PROBE_READ_MS)));
    if (c == SERIAL_TIMEOUT) {
      ++probe->timeouts;
      LifeSignWaited("waiting for the adapter", probe->timeouts);
      if (allowance == 0)
        return MR_NONE;
      --allowance;
      continue;
    }
    if (c < 0)
      return MR_NONE;
    Hear(MODEM_HEARD_BYTES);
    if (probe->count < PROBE_SHOWN)
      probe->shown[probe->count++] = static_cast<char>(c);
    else
      ++probe->more;
    if (c >= 'a' && c <= 'z')
      c = static_cast<int16_t>(c - 'a' + 'A');
    switch (c) {
      case '\n':
      case 'A':
      case 'T':
        continue;
      case '\r':
        if (pending != 2)
          continue;
        break;
      case 'O':
        pending = pending == 0 ? 1 : 0;
        continue;
      case 'K':
        pending = pending == 1 ? 2 : 0;
        continue;
      default:
        break;
    }
    ProbeDecider = c;
    if (pending != 0) {
      Hear(MODEM_HEARD_ANSWERS);
      return MR_OK;
    }
    return c == 'G' ? MR_RECEIVER_WAITING : MR_NONE;
  }
}

int16_t ModemProbeDecider() {
  return ProbeDecider;
}

int16_t ModemCheckTransfer() {
  ProbeDecider = -1;
  if (OpenProfileId == 0)
    return MR_NONE;
  ClearRXBuffer(ModemPort);
  ProbeRecord probe = {};
  const int16_t result = Probe(&probe);
  LifeSignErase();
  const char* found = "nothing";
  if (result == MR_OK)
    found = "an answer";
  else if (result == MR_RECEIVER_WAITING)
    found = "a receiver waiting";
  char more[32] = "";
  if (probe.more > 0)
    std::snprintf(more, sizeof more, " and %ld more", static_cast<long>(probe.more));
  char note[80];
  std::snprintf(note, sizeof note, "%s, %d time-outs: %s", more, probe.timeouts, found);
  TraceCharacters("probe", probe.shown, static_cast<size_t>(probe.count), note);
  return result;
}

// The progress display of the running transfer.
static const char SPINNER_FRAMES[4] = {'-', '\\', '|', '/'};
static int8_t SpinnerIndex = 0;
static int16_t SpinnerColumn = 0;
static int16_t SpinnerRow = 0;
static int32_t LengthSeen = 0;
static int16_t PercentColumn = 0;
static int16_t PercentRow = 0;
static int16_t FullFlag = 0;
static const float PERCENT_HUNDRED = 100.0f;

// For a user who watches standard error alone: a line there each time the
// transfer passes another tenth of the file; for standard error that is no
// terminal (a log, a pipe, a program), also one at least every few seconds.
// The pace counts from the first block, which the line takes at once into
// its buffer. Every later block is counted when the one before it still has
// the queue's excess over a block to go on the line, so the pace counts from
// that much before the first.
enum { PROGRESS_NONE = 0, PROGRESS_ELSEWHERE = 1, PROGRESS_LOGGED = 2 };
enum { PROGRESS_LOG_EVERY_MS = 5000 };
static int16_t ProgressLines = PROGRESS_NONE;
static int64_t LastProgressLineMs = 0;
static const int64_t QUEUE_LEAD_MS =
    (PORT_TRANSMIT_QUEUE - (YMODEM_BLOCK_HEAD + YMODEM_LARGE_BLOCK + YMODEM_CRC_SIZE)) * 10 * 1000 /
    MODEM_BAUD;
static int32_t NextTenth = 1;
static int32_t PaceStartBytes = 0;
static int64_t PaceStartMs = 0;

// Bytes a second since the first block, 0 while that is not known.
static int64_t PaceRate(int32_t sent) {
  if (PaceStartBytes == 0 && sent > 0) {
    PaceStartBytes = sent;
    PaceStartMs = ClockMs() - QUEUE_LEAD_MS;
  }
  const int64_t elapsedMs = ClockMs() - PaceStartMs;
  const int64_t carried = sent - PaceStartBytes;
  return carried > 0 && elapsedMs > 0 ? carried * 1000 / elapsedMs : 0;
}

static void ReportProgress(int32_t sent, int64_t rate) {
  const int64_t length = LengthSeen;
  const bool tenth = sent * int64_t{10} >= NextTenth * length;
  const bool due =
      ProgressLines == PROGRESS_LOGGED && ClockMs() - LastProgressLineMs >= PROGRESS_LOG_EVERY_MS;
  if (!tenth && !due)
    return;
  if (tenth)
    NextTenth = static_cast<int32_t>(sent * int64_t{10} / length + 1);
  LastProgressLineMs = ClockMs();
  const int32_t whole = static_cast<int32_t>(length);
  ConsoleNotice("%s\n", ProgressLines == PROGRESS_LOGGED ? ProgressLogLine(sent, whole, rate)
                                                         : ProgressLine(sent, whole, rate));
}

// How the last transfer went, as the sender tells it.
enum { OUTCOME_SIZE = 64 };
static char TransferOutcome[OUTCOME_SIZE] = "";

// Ctrl-C, shut out during the transfer, was pressed: the user is told once,
// for a while after the percentage, that Escape is what stops it.
enum { BREAK_NOTE_MS = 5000 };
static volatile sig_atomic_t BreakPressed = 0;
static int16_t BreakTold = 0;
static int64_t BreakToldMs = 0;
static const char BREAK_NOTE[] = "Ctrl-C does not stop the transfer; Escape does";

void ModemNoteBreak() {
  BreakPressed = 1;
}

// Keys waiting when the transfer began, and the polls it made: an Escape
// typed ahead stops it at its first poll.
static int16_t KeysTypedAhead = 0;
static int32_t Polls = 0;
static int16_t SenderResult = 0;

int16_t ModemEscapeTypedAhead() {
  return SenderResult == XFER_ABORTED_BY_USER && KeysTypedAhead != 0 && Polls == 1;
}

// What follows the percentage: the note about Ctrl-C while it is new, else
// the time left once the pace is known.
static void ShowAfterPercentage(int32_t sent, int64_t rate) {
  if (BreakPressed != 0 && BreakTold == 0) {
    BreakTold = 1;
    BreakToldMs = ClockMs();
    // Standard error that is no screen takes it as a line of its own.
    if (ScreenOnStandardError())
      ConsoleNotice("quendrix: %s\n", BREAK_NOTE);
    else if (!ConsoleIsTerminal(CONSOLE_OUTPUT))
      ConsoleReportError("quendrix: %s", BREAK_NOTE);
  }
  if (!ConsoleIsTerminal(CONSOLE_OUTPUT))
    return;
  if (BreakTold != 0 && ClockMs() - BreakToldMs < BREAK_NOTE_MS) {
    ConsolePrintf("  %s", BREAK_NOTE);
    return;
  }
  if (LifeSignsEnabled() != 0 && rate > 0)
    ConsolePrintf("  %ld s left",
                  static_cast<long>(TransferSecondsLeft(sent, static_cast<int32_t>(LengthSeen))));
}

static void KeepOutcome(const char* text) {
  std::strncpy(TransferOutcome, text, OUTCOME_SIZE - 1);
  TransferOutcome[OUTCOME_SIZE - 1] = '\0';
}

const char* ModemTransferOutcome() {
  return TransferOutcome;
}

int32_t ModemBytesSent() {
  return BytesSent;
}

static void Spin(uint8_t draw, int16_t column, int16_t row) {
  int16_t oldColumn = WhereX();
  int16_t oldRow = WhereY();
  GotoXY(column, row);
  if (draw != 0) {
    ConsolePutChar(SPINNER_FRAMES[SpinnerIndex]);
    SpinnerIndex = static_cast<int8_t>((SpinnerIndex + 1) % 4);
  } else {
    ConsolePutChar(' ');
    SpinnerIndex = 0;
  }
  GotoXY(oldColumn, oldRow);
}

void Idle(XferRecord* record) {
  ++Polls;
  if (record != nullptr && record->byteCount > BytesSent) {
    BytesSent = record->byteCount;
    ReportBytesSent(BytesSent);
  }
  if (record != nullptr && LengthSeen == 0 && record->byteCount >= 0 && record->fileLength > 0) {
    PercentColumn = static_cast<int16_t>(WhereX() + 3);
    PercentRow = WhereY();
    LengthSeen = record->fileLength;
  }
  Spin(1, SpinnerColumn, SpinnerRow);
  if (record == nullptr || LengthSeen <= 0)
    return;
  GotoXY(PercentColumn, PercentRow);
  int16_t percent = 100;
  if (FullFlag == 0)
    percent = static_cast<int16_t>(static_cast<float>(record->byteCount) /
                                   static_cast<float>(LengthSeen) * PERCENT_HUNDRED);
  if (percent >= 100)
    FullFlag = 1;
  ConsolePrintf(" %d%%", percent);
  const int64_t rate = PaceRate(record->byteCount);
  ShowAfterPercentage(record->byteCount, rate);
  ClearToEndOfLine();
  if (ProgressLines != PROGRESS_NONE)
    ReportProgress(record->byteCount, rate);
}

int16_t ModemTransfer(const char* fileName) {
  // A run makes one transfer; starting each one from the first frame with no
  // length taken keeps a second one from showing the first one's percentage.
  SpinnerIndex = 0;
  LengthSeen = 0;
  FullFlag = 0;
  ProgressLines = ScreenOnStandardError()             ? PROGRESS_ELSEWHERE
                  : !ConsoleIsTerminal(CONSOLE_ERROR) ? PROGRESS_LOGGED
                                                      : PROGRESS_NONE;
  LastProgressLineMs = ClockMs();
  NextTenth = 1;
  PaceStartBytes = 0;
  TransferOutcome[0] = '\0';
  BytesSent = 0;
  BreakPressed = 0;
  BreakTold = 0;
  KeysTypedAhead = KeyHit() != 0 ? 1 : 0;
  Polls = 0;
  SetCursorType(CURSOR_NONE);
  SpinnerColumn = WhereX();
  SpinnerRow = WhereY();
  const int16_t result = NewYmodemSendWithOptions(ModemPort, fileName, KeepOutcome, Idle,
                                                  static_cast<int>(YMODEM_OPTION_STREAMING), 0);
  SenderResult = result;
  if (result == XFER_LINE_FAILURE)
    LineGone = 1;
  Spin(0, SpinnerColumn, SpinnerRow);
  SetCursorType(CURSOR_NORMAL);
  GotoXY(SpinnerColumn, SpinnerRow);
  ClearToEndOfLine();
  return result == 1 ? 1 : 0;
}
