// Serial port operations the program and the YMODEM sender stand on.
#ifndef QUENDRIX_PLATFORM_SERIAL_H
#define QUENDRIX_PLATFORM_SERIAL_H

#include <cstddef>
#include <cstdint>

// Library port numbers.
enum { COM1 = 0, COM2 = 1, COM3 = 2, COM4 = 3 };

// The n of COMn for a library port number, and the library port number of COMn.
int16_t PortComNumber(int16_t port);
int16_t PortOfComNumber(int16_t number);

// Result codes of the timed operations.
enum {
  SERIAL_OK = 0,
  SERIAL_TIMEOUT = -8,
  SERIAL_BUFFER_FULL = -9,    // a read filled its buffer before the terminator
  SERIAL_DEVICE_ERROR = -10,  // hang-up or I/O error of the device
  SERIAL_PORT_NOT_OPEN = -11,
  SERIAL_OPEN_FAILED = -12,
};

struct PORT;

// Where the device of a port comes from.
enum {
  PORT_NAME_DEFAULT = 0,         // /dev/ttyS0 to /dev/ttyS3 for COM1 to COM4
  PORT_NAME_SETTING = 1,         // the setting QUENDRIX_COMn
  PORT_NAME_GIVEN = 2,           // a device the user named in place of a COM port
  PORT_NAME_EMPTY_SETTING = -1,  // the setting is there but empty: no device
  PORT_NAME_NO_PORT = -2,        // not a library port number
};

// The device a library port number names for the rest of the run, as the
// program's settings read it from QUENDRIX_COMn: null for the default, empty
// for a setting that names none. The name is copied.
void PortNameDevice(int16_t port, const char* device);

// A device the user named on the command line in place of a COM port: the
// causes name it as given, and no setting. The name is copied.
void PortNameGivenDevice(int16_t port, const char* device);

// The file of certificate authorities that a TLS port trusts for the rest of
// the run, as QUENDRIX_TLS_CA names it; null for the system's. Copied.
void PortTrustAuthorities(const char* caFile);

// The device that a library port number names, into device (size bytes);
// returns where the name came from.
int16_t PortDeviceName(int16_t port, char* device, size_t size);

// The setting that names a library port's device, "QUENDRIX_COM2" for COM2,
// into variable (size bytes); empty for a number that is no port.
void PortSettingName(int16_t port, char* variable, size_t size);

// Whether a library port names a port on a terminal server, whose
// connection tells on standard error why it could not be made or why it
// ended: no cable of this machine's is then at fault.
int16_t PortOnTerminalServer(int16_t port);

// One line on standard error: the device a library port number names and
// where its name came from, or that its setting names none; none for a
// device the user gave, which the cause that follows names.
void ReportPortDevice(int16_t port);

// Whether a modem manager runs on the system: it may probe a serial port with
// commands of its own and take the adapter's answers.
int16_t ModemManagerRunning();

// The characters a port's transmit side holds ahead of the line: a 1024-byte
// YMODEM block with its frame (1029) and 96 more, so that the next block is
// queued while the one on the line still has 50 ms to go at 19200 baud, and
// a late wake-up leaves the line no gap.
enum { PORT_TRANSMIT_QUEUE = 1125 };

// The port record: status is negative after a failed open; count holds the
// number of characters the last read or write stored or accepted. The record's
// operations are called with the record as first argument.
struct PORT {
  int16_t status;
  int16_t count;
  int16_t (*UseRtsCts)(PORT* port, int16_t on);
  int16_t (*SetRts)(PORT* port, int16_t on);
  int16_t (*SetDtr)(PORT* port, int16_t on);
  int16_t (*Close)(PORT* port);
  void* backend;  // owned by the backend
};

// Opens a port; returns a record in every case (status negative on failure).
PORT* PortOpenGreenleaf(int16_t port, int32_t baud, char parity, int16_t dataBits,
                        int16_t stopBits);

// Writes text (up to terminator when it is 0..255, else the whole NUL-terminated
// text) within the limit. 0 when every character was accepted, negative otherwise.
int16_t WriteStringTimed(PORT* port, const char* text, int16_t terminator, int32_t limitMs);

// Reads up to the terminator (not stored) within a whole-line limit running from
// the start of the call; stores at most size-1 characters, always NUL-terminated.
int16_t ReadStringTimed(PORT* port, char* buffer, int16_t size, int16_t terminator,
                        int32_t limitMs);

// One received character 0..255, SERIAL_TIMEOUT (-8) or another negative failure.
int16_t ReadCharTimed(PORT* port, int32_t limitMs);

// The clock that a port's read limits run on, in milliseconds: ClockMs less
// the time the port's carrier has spent on itself (making a lost connection
// again, a terminal server's telnet commands), which is no silence of the
// far end. Waits for an answer that span several reads measure on it.
int64_t PortClockMs(PORT* port);

// Discards every received character not yet handed out.
int16_t ClearRXBuffer(PORT* port);

// Raw transmit side, for the YMODEM sender. Time on the line is the line's
// own: a character written counts as gone only once the line has carried it,
// and at most about one 1024-byte block is held ahead of the line.

// Queues as many of the bytes as the transmit side takes within the limit
// (a limit of 0 takes only what fits at once). Returns the count accepted, or a
// negative code when the device failed.
int32_t PortWrite(PORT* port, const uint8_t* data, int32_t length, int32_t limitMs);

// Waits until the transmit side can take count characters at once, or the
// limit passes, or a key is typed (where the keyboard is a terminal): the
// sender's one wait for the line and the keyboard. Returns the room it has
// then, or a negative code.
int32_t PortWaitRoom(PORT* port, int32_t count, int32_t limitMs);

// Drops what is queued and has not yet left the line; for a line that has
// stopped taking data, whose queue would otherwise hold up what must go first.
void PortDiscardOutput(PORT* port);

// Waits until everything written has left the line: SERIAL_OK, SERIAL_TIMEOUT
// when the limit passed first, or a negative code.
int16_t PortDrain(PORT* port, int32_t limitMs);

#endif
