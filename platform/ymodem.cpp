// The YMODEM-g batch sender, written once over the serial, clock, keyboard and
// file operations so that every backend puts the same bytes on the line.
#include "ymodem.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "files.h"
#include "keyboard.h"
#include "timing.h"
#include "ymodem_crc.h"
#include "ymodem_header.h"

namespace {

constexpr uint8_t SOH = 0x01;
constexpr uint8_t STX = 0x02;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t BS = 0x08;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CAN = 0x18;
constexpr int16_t KEY_ESCAPE = 27;

constexpr int16_t ERROR_LIMIT = 10;
constexpr int32_t SMALL_BLOCK = 128;
constexpr int32_t LARGE_BLOCK = 1024;
constexpr int32_t SMALL_BLOCKS_FROM = 896;  // this much left or less goes in 128-byte blocks
constexpr int32_t READ_MS = 1000;
// A character exactly a second after the last one finds the second passed, so
// a receiver that asks once a second cannot keep a purge going for ever.
constexpr int32_t PURGE_QUIET_MS = READ_MS - 1;
constexpr int16_t SILENT_SECONDS = 10;
// One timer tick: short enough that the spinner turns and Escape is seen
// while the transmit side stays full.
constexpr int64_t WRITE_ATTEMPT_MS = 55;
constexpr int64_t CHARACTER_LIMIT_MS = 30000;
constexpr int64_t BLOCK_LIMIT_MS = 60000;

struct Block {
  uint8_t bytes[3 + LARGE_BLOCK + 2];
  uint8_t* data() { return bytes + 3; }
};

struct Sender {
  PORT* port;
  XferProgressCallback progress;
  XferRecord record;
};

// The progress call, then every waiting key: Escape aborts, others are dropped.
int16_t Poll(Sender& s) {
  if (s.progress != nullptr)
    s.progress(&s.record);
  bool escape = false;
  while (KeyHit()) {
    int16_t key = GetKey();
    if (key == 0 && KeyHit())
      GetKey();  // the scan code of a key without a character
    else if (key == KEY_ESCAPE)
      escape = true;
  }
  return escape ? XFER_ABORTED_BY_USER : 0;
}

int16_t CountError(int16_t& errors) {
  return ++errors >= ERROR_LIMIT ? XFER_TOO_MANY_ERRORS : 0;
}

// Called with one character already taken: throws away what arrives until a
// second passes without a character.
int16_t Purge(Sender& s) {
  for (;;) {
    if (int16_t code = Poll(s))
      return code;
    int16_t c = ReadCharTimed(s.port, PURGE_QUIET_MS);
    if (c == SERIAL_TIMEOUT)
      return 0;
    if (c < 0)
      return XFER_LINE_FAILURE;
  }
}

// Waits for a start request; NAK asks for checksum mode.
int16_t AwaitStart(Sender& s, int16_t& errors, int16_t& checksum) {
  int16_t silent = 0;
  bool afterCan = false;
  for (;;) {
    int16_t code = 0;
    int16_t c = ReadCharTimed(s.port, READ_MS);
    if (c == SERIAL_TIMEOUT) {
      afterCan = false;
      if ((code = Poll(s)) != 0)
        return code;
      if (++silent < SILENT_SECONDS)
        continue;
      silent = 0;
      if ((code = CountError(errors)) != 0)
        return code;
      continue;
    }
    if (c < 0)
      return XFER_LINE_FAILURE;
    silent = 0;
    if (c == 'G')
      return 0;
    if (c == NAK) {
      checksum = 1;
      return 0;
    }
    if (c == CAN && afterCan)
      return XFER_CANCELLED_BY_RECEIVER;
    afterCan = c == CAN;
    if (c != CAN && c != 'C' && c != ACK && (code = Purge(s)) != 0)
      return code;
    if ((code = CountError(errors)) != 0)
      return code;
  }
}

// Writes in short attempts while the transmit side stays full, within the
// limits for a single character and for the whole block.
int16_t Write(Sender& s, const uint8_t* bytes, int32_t length) {
  const int64_t start = ClockMs();
  int64_t lastAccepted = start;
  int32_t done = 0;
  for (;;) {
    const int64_t now = ClockMs();
    const int64_t left =
        std::min(lastAccepted + CHARACTER_LIMIT_MS - now, start + BLOCK_LIMIT_MS - now);
    if (left <= 0)
      return XFER_WRITE_TIMEOUT;
    int32_t accepted = PortWrite(s.port, bytes + done, length - done,
                                 static_cast<int32_t>(std::min(left, WRITE_ATTEMPT_MS)));
    if (accepted < 0)
      return XFER_LINE_FAILURE;
    done += accepted;
    if (done >= length)
      return 0;
    if (accepted > 0)
      lastAccepted = ClockMs();
    if (int16_t code = Poll(s))
      return code;
  }
}

// Frames the data already in the block; returns the length on the line.
int32_t Frame(Block& b, uint8_t number, int32_t size, int16_t checksum) {
  b.bytes[0] = size == LARGE_BLOCK ? STX : SOH;
  b.bytes[1] = number;
  b.bytes[2] = static_cast<uint8_t>(255 - number);
  int32_t length = 3 + size;
  if (checksum != 0) {
    uint8_t sum = 0;
    for (int32_t i = 0; i < size; ++i)
      sum = static_cast<uint8_t>(sum + b.data()[i]);
    b.bytes[length++] = sum;
  } else {
    uint16_t crc = YmodemCrc16(b.data(), static_cast<size_t>(size));
    b.bytes[length++] = static_cast<uint8_t>(crc >> 8);
    b.bytes[length++] = static_cast<uint8_t>(crc & 0xFF);
  }
  return length;
}

int16_t SendBlock(Sender& s, Block& b, uint8_t number, int32_t size, int16_t checksum) {
  int32_t length = Frame(b, number, size, checksum);
  if (int16_t code = Poll(s))
    return code;
  return Write(s, b.bytes, length);
}

// A data block goes again after a stray character; ACK or G is taken.
int16_t SendDataBlock(Sender& s, Block& b, uint8_t number, int32_t size, int16_t checksum) {
  for (;;) {
    if (int16_t code = SendBlock(s, b, number, size, checksum))
      return code;
    int16_t c = ReadCharTimed(s.port, 0);
    if (c == SERIAL_TIMEOUT || c == ACK || c == 'G') {
      s.record.fileErrors = 0;
      return 0;
    }
    if (c < 0)
      return XFER_LINE_FAILURE;
    if (c == NAK || c == CAN)
      return XFER_CANCELLED_BY_RECEIVER;
    if (int16_t code = Purge(s))
      return code;
    if (int16_t code = CountError(s.record.fileErrors))
      return code;
  }
}

int16_t SendEndOfFile(Sender& s) {
  static const uint8_t eot = EOT;
  for (;;) {
    if (int16_t code = Write(s, &eot, 1))
      return code;
    int16_t c = SERIAL_TIMEOUT;
    for (int16_t second = 0; second < SILENT_SECONDS && c == SERIAL_TIMEOUT; ++second) {
      c = ReadCharTimed(s.port, READ_MS);
      if (c == SERIAL_TIMEOUT) {
        if (int16_t code = Poll(s))
          return code;
      }
    }
    if (c == ACK || c == 'G') {
      s.record.fileErrors = 0;
      return 0;
    }
    if (c == NAK || c == CAN)
      return XFER_CANCELLED_BY_RECEIVER;
    if (c < 0 && c != SERIAL_TIMEOUT)
      return XFER_LINE_FAILURE;
    if (c >= 0) {
      if (int16_t code = Purge(s))
        return code;
    }
    if (int16_t code = CountError(s.record.fileErrors))
      return code;
  }
}

// Block 0: name in lower case, NUL, "length mtime-in-octal 0", NUL fill.
int16_t FrameHeader(Block& b, const char* fileName, const FileFacts& facts) {
  static_assert(YMODEM_HEADER_SIZE == SMALL_BLOCK, "block 0 is a small block");
  return YmodemFrameHeader(b.data(), fileName, &facts, nullptr) == 0 ? 0 : XFER_FILE_ERROR;
}

bool ReadPart(int16_t handle, uint8_t* data, int32_t length) {
  int32_t done = 0;
  while (done < length) {
    int32_t got = FileRead(handle, data + done, length - done);
    if (got <= 0)
      return false;
    done += got;
  }
  return true;
}

int16_t SendData(Sender& s, Block& b, int16_t handle, int32_t length) {
  s.record.byteCount = 0;
  s.record.fileLength = length;
  s.record.fileErrors = 0;
  if (int16_t code = Poll(s))
    return code;
  int16_t checksum = 0;
  if (int16_t code = AwaitStart(s, s.record.fileErrors, checksum))
    return code;
  s.record.checksumMode = checksum;
  if (length == 0)
    return XFER_EMPTY_FILE;
  uint8_t number = 1;
  while (s.record.byteCount < length) {
    const int32_t left = length - s.record.byteCount;
    const int32_t size = left > SMALL_BLOCKS_FROM ? LARGE_BLOCK : SMALL_BLOCK;
    const int32_t part = std::min(size, left);
    if (!ReadPart(handle, b.data(), part))
      return XFER_FILE_ERROR;
    std::memset(b.data() + part, 0, static_cast<size_t>(size - part));
    s.record.byteCount += part;
    if (int16_t code = SendDataBlock(s, b, number, size, checksum))
      return code;
    number = static_cast<uint8_t>(number + 1);
  }
  return SendEndOfFile(s);
}

int16_t SendFile(Sender& s, Block& b, const char* fileName, const FileFacts& facts,
                 int16_t checksum) {
  if (int16_t code = Poll(s))
    return code;
  if (int16_t code = FrameHeader(b, fileName, facts))
    return code;
  if (int16_t code = SendBlock(s, b, 0, SMALL_BLOCK, checksum))
    return code;
  int16_t handle = FileOpenRead(fileName);
  if (handle < 0)
    return XFER_FILE_ERROR;
  int16_t code = SendData(s, b, handle, facts.length);
  FileClose(handle);
  return code;
}

// The whole batch; the number of files sent or a negative code.
int16_t SendBatch(Sender& s, const char* fileName, Block& b) {
  s.record = XferRecord{-1, 0, 0, 0, 0};
  if (int16_t code = Poll(s))
    return code;
  int16_t checksum = 0;
  if (int16_t code = AwaitStart(s, s.record.batchErrors, checksum))
    return code;
  s.record.checksumMode = checksum;
  int16_t sent = 0;
  FileFacts facts{};
  if (FileFind(fileName, &facts) != 0) {
    if (int16_t code = SendFile(s, b, fileName, facts, checksum))
      return code;
    sent = 1;
    s.record.byteCount = -1;
    s.record.fileLength = 0;
    s.record.checksumMode = checksum;
    if (int16_t code = AwaitStart(s, s.record.batchErrors, checksum))
      return code;
    s.record.checksumMode = checksum;
  }
  std::memset(b.data(), 0, SMALL_BLOCK);
  if (int16_t code = SendBlock(s, b, 0, SMALL_BLOCK, checksum))
    return code;
  return sent;
}

// Ten CAN, ten BS ahead of anything still queued, then a second's purge.
void Cancel(PORT* port) {
  uint8_t sequence[20];
  std::memset(sequence, CAN, 10);
  std::memset(sequence + 10, BS, 10);
  PortDiscardOutput(port);
  PortWrite(port, sequence, sizeof sequence, 1000);
  Delay(1000);
  ClearRXBuffer(port);
}

const char* OutcomeText(int16_t result) {
  switch (result) {
    case XFER_CANCELLED_BY_RECEIVER:
      return "cancelled by the receiver";
    case XFER_ABORTED_BY_USER:
      return "aborted from the keyboard";
    case XFER_TOO_MANY_ERRORS:
      return "too many errors";
    case XFER_WRITE_TIMEOUT:
      return "the line does not take data";
    case XFER_FILE_ERROR:
      return "the file cannot be read";
    case XFER_EMPTY_FILE:
      return "the file is empty";
    case XFER_LINE_FAILURE:
      return "the line failed";
    case XFER_BAD_OPTION:
      return "unsupported option";
    default:
      return result > 0 ? "batch sent" : "no file found";
  }
}

}  // namespace

uint16_t YmodemCrc16(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

int16_t NewYmodemSendWithOptions(PORT* port, const char* fileName, XferStatusCallback status,
                                 XferProgressCallback progress, ...) {
  va_list options;
  va_start(options, progress);
  bool streaming = false;
  bool unknown = false;
  for (int option = va_arg(options, int); option != 0; option = va_arg(options, int)) {
    if (option == YMODEM_OPTION_STREAMING)
      streaming = true;
    else
      unknown = true;
  }
  va_end(options);
  int16_t result = XFER_BAD_OPTION;
  if (streaming && !unknown) {
    Sender s{port, progress, XferRecord{}};
    Block block;
    result = SendBatch(s, fileName, block);
    // A dead line cannot carry the cancel sequence.
    if (result < 0 && result != XFER_LINE_FAILURE)
      Cancel(port);
  }
  if (status != nullptr)
    status(OutcomeText(result));
  return result;
}
