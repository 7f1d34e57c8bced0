// The serial link to the terminal adapter.
#ifndef QUENDRIX_MODEM_H
#define QUENDRIX_MODEM_H

#include <cstdint>

#include "serial.h"
#include "ymodem.h"

enum ModemCommandId {
  CMD_ECHO_ON = 1,
  CMD_ECHO_OFF = 2,
  CMD_VERBOSE = 3,
  CMD_NUMERIC = 4,
  CMD_PLAIN = 5,
  CMD_IDENTIFY = 6,
  CMD_START_DOWNLOAD = 7,
  CMD_QUERY_PASSWORD = 8,
  CMD_SET_PASSWORD = 9,
  CMD_ATTENTION = 10,
  CMD_PREPARE = 11,
  CMD_FACTORY_RESET = 12,
};

enum ModemResult {
  MR_NONE = 0,
  MR_OK = 1,
  MR_ERROR = 2,
  MR_READY = 3,
  MR_TEXT = 4,
  MR_RECEIVER_WAITING = 5,
};

// The adapter's line: 19200 baud, 8 data bits, no parity, 1 stop bit, so a
// character takes 10 bit times.
enum {
  MODEM_BAUD = 19200,
  MODEM_DATA_BITS = 8,
  MODEM_PARITY = 'N',
  MODEM_STOP_BITS = 1,
  MODEM_CHARACTER_BITS = 10
};

enum { MODEM_COMMAND_SLOTS = 15, MODEM_RESPONSE_SLOTS = 5, MODEM_PROFILE_COUNT = 1 };

struct ModemCommandSlot {
  int16_t id;
  char text[10];
};

struct ModemResponseSlot {
  int16_t id;
  char verbose[10];
  char numeric[10];
};

struct ModemProfile {
  int16_t id;
  char prefix[5];
  char suffix[5];
  ModemCommandSlot commands[MODEM_COMMAND_SLOTS];
  ModemResponseSlot responses[MODEM_RESPONSE_SLOTS];
};

extern const ModemProfile ModemProfiles[MODEM_PROFILE_COUNT];

// What came back on the port since it was opened, from the least to the most
// telling: it shows why an adapter that does not answer is silent.
enum ModemHeard {
  MODEM_HEARD_NOTHING = 0,
  MODEM_HEARD_BYTES = 1,     // bytes that make no readable line
  MODEM_HEARD_ECHO = 2,      // the commands as they were sent
  MODEM_HEARD_TEXT = 3,      // lines that are no answer of the profile
  MODEM_HEARD_ANSWERS = 4,   // answers of the profile, such as OK
  MODEM_HEARD_REQUESTS = 5,  // lines of the receiver's G requests: it waits for a file
};

// How long ModemResponse waits for one line.
enum { MODEM_RESPONSE_LIMIT_MS = 2500 };

int16_t ModemOpen(int16_t profileId, int16_t port);
int16_t ModemClose();
int16_t ModemCommand(int16_t commandId, const char* argument);
int16_t ModemResponse(char* buffer, int16_t length);
int16_t ModemCheckTransfer();
int16_t ModemTransfer(const char* fileName);
void Idle(XferRecord* record);

// Closes the port as ModemClose does but without the factory reset, so the
// adapter keeps every setting: for a caller that only asked it questions.
int16_t ModemRelease();
// The character that decided the last ModemCheckTransfer, folded to upper
// case; -1 when none did (silence, a read failure, no port).
int16_t ModemProbeDecider();

int16_t ModemHeard();
// 1 once the device failed under the port since it was opened (a hang-up or
// an I/O error, as when a cable is pulled): nothing more gets through.
int16_t ModemLineGone();
// How many reads found the device failed, for a step that must tell whether
// the line failed while it ran (a network link may come back).
int32_t ModemLineFailures();
// Drops what was received and not yet read, so that the next answer read is
// the answer to the next command.
int16_t ModemDiscardInput();
// Drops what the adapter sends until the line has been quiet for quietMs, on
// the port's clock, or limitMs has passed; what it dropped goes to the trace.
// 1 once the line was quiet.
int16_t ModemAwaitQuiet(int32_t quietMs, int32_t limitMs);
// The clock of the port's limits (PortClockMs), ClockMs while none is open.
int64_t ModemClockMs();
// Sends the cancel sequence of a transfer, for an adapter that may still
// wait for the blocks of one, then waits a second and drops what came back.
int16_t ModemCancelReceiver();
// The sender's words for how the last transfer ended; empty before one.
const char* ModemTransferOutcome();
// The file bytes the last transfer put on the line.
int32_t ModemBytesSent();
// Whether the last transfer was stopped at its first look at the keyboard by
// an Escape typed before it began.
int16_t ModemEscapeTypedAhead();
// Ctrl-C was pressed while the transfer shuts it out; safe in a signal handler.
void ModemNoteBreak();

#endif
