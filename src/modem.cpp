// MODEM: the serial link to the terminal adapter: the AT command channel, the
// probe for a receiver that already waits, and the file transfer with its
// spinner and percentage.
#include "modem.h"

#include <cstring>

#include "console.h"
#include "timing.h"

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
static int16_t OpenProfileIndex = -1;

enum { COMMAND_LINE_SIZE = 128, RESPONSE_LINE_SIZE = 80, COMMAND_WRITE_RETRIES = 10 };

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
  if (port < 1 || port > 4)
    return 0;
  ModemPort = PortOpenGreenleaf(static_cast<int16_t>(COM1 + port - 1), 19200L, 'N', 8, 1);
  if (ModemPort->status < 0)
    return 0;
  ModemPort->UseRtsCts(ModemPort, 1);
  OpenProfileId = profileId;
  return 1;
}

int16_t ModemClose() {
  if (OpenProfileId == 0)
    return 0;
  ModemCommand(CMD_FACTORY_RESET, nullptr);
  Delay(1000);
  ModemPort->SetRts(ModemPort, 0);
  ModemPort->SetDtr(ModemPort, 0);
  ModemPort->Close(ModemPort);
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
  const ModemCommandSlot* slot = nullptr;
  for (const ModemCommandSlot& candidate : profile.commands) {
    if (candidate.id == commandId) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr)
    return 0;
  char line[COMMAND_LINE_SIZE];
  size_t used = 0;
  line[0] = '\0';
  if (!AppendText(line, &used, profile.prefix) || !AppendText(line, &used, slot->text) ||
      (argument != nullptr && !AppendText(line, &used, argument)) ||
      !AppendText(line, &used, profile.suffix))
    return 0;
  int16_t result = WriteStringTimed(ModemPort, line, -1, 1000);
  int16_t retries = COMMAND_WRITE_RETRIES;
  while (result != 0 && retries-- > 0)
    result = WriteStringTimed(ModemPort, line, -1, 1000);
  return result == 0 ? 1 : 0;
}

int16_t ModemResponse(char* buffer, int16_t length) {
  if (OpenProfileId == 0)
    return MR_NONE;
  char line[RESPONSE_LINE_SIZE];
  ReadStringTimed(ModemPort, line, RESPONSE_LINE_SIZE, 13, 2500);
  if (ModemPort->count == 0 || line[0] == '\0')
    return MR_NONE;
  const char* rest = line;
  while (*rest == '\r' || *rest == '\n' || *rest == '\t')
    ++rest;
  if (*rest == '\0')
    return MR_NONE;
  for (const ModemResponseSlot& slot : ModemProfiles[OpenProfileIndex].responses) {
    if (std::strcmp(rest, slot.verbose) == 0 || std::strcmp(rest, slot.numeric) == 0)
      return slot.id;
  }
  if (buffer != nullptr && length >= 1) {
    std::strncpy(buffer, rest, static_cast<size_t>(length));
    buffer[length - 1] = '\0';
  }
  return MR_TEXT;
}

int16_t ModemCheckTransfer() {
  if (OpenProfileId == 0)
    return MR_NONE;
  ClearRXBuffer(ModemPort);
  int16_t pending = 0;  // 1: O seen, 2: O and K seen
  int16_t allowance = 5;
  for (;;) {
    int16_t c = ReadCharTimed(ModemPort, 1000);
    if (c == SERIAL_TIMEOUT) {
      if (allowance == 0)
        return MR_NONE;
      --allowance;
      continue;
    }
    if (c < 0)
      return MR_NONE;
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
    if (pending != 0)
      return MR_OK;
    return c == 'G' ? MR_RECEIVER_WAITING : MR_NONE;
  }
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
  ClearToEndOfLine();
}

int16_t ModemTransfer(const char* fileName) {
  // A run makes one transfer; starting each one from the first frame with no
  // length taken keeps a second one from showing the first one's percentage.
  SpinnerIndex = 0;
  LengthSeen = 0;
  FullFlag = 0;
  SetCursorType(CURSOR_NONE);
  SpinnerColumn = WhereX();
  SpinnerRow = WhereY();
  int16_t result = NewYmodemSendWithOptions(ModemPort, fileName, nullptr, Idle,
                                            static_cast<int>(YMODEM_OPTION_STREAMING), 0);
  Spin(0, SpinnerColumn, SpinnerRow);
  SetCursorType(CURSOR_NORMAL);
  GotoXY(SpinnerColumn, SpinnerRow);
  ClearToEndOfLine();
  return result == 1 ? 1 : 0;
}
