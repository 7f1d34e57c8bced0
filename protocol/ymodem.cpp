// The YMODEM-g batch sender, written once over the serial, clock, keyboard and
// file operations so that every backend puts the same bytes on the line.
#include "ymodem.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "continued.h"
#include "files.h"
#include "keyboard.h"
#include "timing.h"
#include "trace.h"
#include "transfer_stop.h"
#include "ymodem_block.h"
#include "ymodem_bytes.h"
#include "ymodem_header.h"

namespace {

constexpr int16_t ERROR_LIMIT = 10;
constexpr int32_t SMALL_BLOCKS_FROM = 896;  // this much left or less goes in 128-byte blocks
constexpr int32_t READ_MS = 1000;
// A character exactly a second after the last one finds the second passed, so
// a receiver that asks once a second cannot keep a purge going for ever.
constexpr int32_t PURGE_QUIET_MS = READ_MS - 1;
constexpr int16_t SILENT_SECONDS = 10;
// The longest write attempt, and the time between two progress calls while
// the sender waits for the line: with the call once a block is queued, two a
// 1024-byte block at 19200 baud (0.536 s), so the spinner turns about four
// times a second. A key ends the wait for room at once, so Escape does not
// wait for it.
constexpr int64_t WRITE_ATTEMPT_MS = 270;
constexpr int64_t CHARACTER_LIMIT_MS = 30000;
constexpr int64_t BLOCK_LIMIT_MS = 60000;
constexpr int32_t CANCEL_LIMIT_MS = 1000;

struct Sender {
  PORT* port;
  XferProgressCallback progress;
  XferRecord record;
  int64_t polledMs;  // the last progress call
};

// The progress call, then the keys that were waiting when it began (input
// that never runs dry cannot hold it): Escape aborts, others are dropped. A
// stop asked from outside aborts as Escape does.
int16_t Poll(Sender& s) {
  s.polledMs = ClockMs();
  if (s.progress != nullptr) {
    ConsoleFrameBegin();
    s.progress(&s.record);
    ConsoleFrameEnd();
  }
  const bool escape = EscapeAmongKeys() != 0;
  if (TransferStopRequested())
    return XFER_TERMINATED;
  return escape ? XFER_ABORTED_BY_USER : 0;
}

// A character of the line by its protocol name, for the trace.
struct ByteName {
  char text[8];
};

ByteName NameOf(int16_t c) {
  ByteName name{};
  const char* known = nullptr;
  switch (c) {
    case YMODEM_ACK:
      known = "ACK";
      break;
    case YMODEM_NAK:
      known = "NAK";
      break;
    case YMODEM_CAN:
      known = "CAN";
      break;
    case YMODEM_EOT:
      known = "EOT";
      break;
    default:
      break;
  }
  if (known != nullptr)
    std::snprintf(name.text, sizeof name.text, "%s", known);
  else if (c > ' ' && c < 0x7F)
    std::snprintf(name.text, sizeof name.text, "'%c'", c);
  else
    std::snprintf(name.text, sizeof name.text, "0x%02X", c & 0xFF);
  return name;
}

// Counts an error, with what it was in the trace: a character (c >= 0) and
// where it came, or what did not come.
int16_t CountError(int16_t& errors, int16_t c, const char* what) {
  ++errors;
  if (c >= 0)
    TraceRecord("error %d: %s %s", errors, NameOf(c).text, what);
  else
    TraceRecord("error %d: %s", errors, what);
  return errors >= ERROR_LIMIT ? XFER_TOO_MANY_ERRORS : 0;
}

// Called with one character already taken: throws away what arrives until a
// second passes without a character.
int16_t Purge(Sender& s) {
  for (int32_t thrown = 1;; ++thrown) {
    if (int16_t code = Poll(s))
      return code;
    int16_t c = ReadCharTimed(s.port, PURGE_QUIET_MS);
    if (c == SERIAL_TIMEOUT) {
      TraceRecord("purge: %ld characters thrown away", static_cast<long>(thrown));
      return 0;
    }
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
      if ((code = CountError(errors, -1, "no start request for 10 s")) != 0)
        return code;
      continue;
    }
    if (c < 0)
      return XFER_LINE_FAILURE;
    silent = 0;
    if (c == YMODEM_REQUEST_G) {
      TraceRecord("start request %s", NameOf(c).text);
      return 0;
    }
    if (c == YMODEM_NAK) {
      TraceRecord("start request NAK: blocks with a checksum");
      checksum = 1;
      return 0;
    }
    if (c == YMODEM_CAN && afterCan)
      return XFER_CANCELLED_BY_RECEIVER;
    afterCan = c == YMODEM_CAN;
    if (c != YMODEM_CAN && c != YMODEM_REQUEST_CRC && c != YMODEM_ACK && (code = Purge(s)) != 0)
      return code;
    if ((code = CountError(errors, c, "instead of a start request")) != 0)
      return code;
  }
}

// The writing limits of one piece: the line must take a character within
// 30 s of the last one, and the whole piece within 60 s. They count only
// time in which the program ran: once it was stopped and continued, both
// count again from then.
struct WriteClock {
  int64_t startMs;
  int64_t movedMs;
  int32_t continuations;

  WriteClock() : startMs(ClockMs()), movedMs(startMs), continuations(ProgramContinuations()) {}
  // The next attempt's limit; 0 once a limit has passed.
  int32_t AttemptMs() {
    if (ProgramContinuations() != continuations) {
      continuations = ProgramContinuations();
      startMs = movedMs = ClockMs();
    }
    const int64_t left =
        std::min(movedMs + CHARACTER_LIMIT_MS, startMs + BLOCK_LIMIT_MS) - ClockMs();
    return static_cast<int32_t>(std::max<int64_t>(0, std::min(left, WRITE_ATTEMPT_MS)));
  }
};

// Waits, polling, until the transmit side can take the whole piece at once,
// so that what is queued ahead of the line is whole blocks and the
// percentage shown follows the line. Each wait lasts until room, a key or
// the next progress call, whichever comes first.
int16_t AwaitRoom(Sender& s, WriteClock& clock, int32_t length) {
  int32_t lastRoom = -1;
  for (;;) {
    const int32_t attempt = clock.AttemptMs();
    if (attempt == 0)
      return XFER_WRITE_TIMEOUT;
    const int64_t untilProgress = std::max<int64_t>(0, s.polledMs + WRITE_ATTEMPT_MS - ClockMs());
    const int32_t room = PortWaitRoom(
        s.port, length, static_cast<int32_t>(std::min<int64_t>(attempt, untilProgress)));
    if (room < 0)
      return XFER_LINE_FAILURE;
    if (lastRoom >= 0 && room > lastRoom)
      clock.movedMs = ClockMs();
    lastRoom = room;
    if (room >= length)
      return 0;
    if (int16_t code = Poll(s))
      return code;
  }
}

// Writes in short attempts while the transmit side does not take it all.
int16_t Write(Sender& s, WriteClock& clock, const uint8_t* bytes, int32_t length) {
  int32_t done = 0;
  for (;;) {
    const int32_t attempt = clock.AttemptMs();
    if (attempt == 0)
      return XFER_WRITE_TIMEOUT;
    int32_t accepted = PortWrite(s.port, bytes + done, length - done, attempt);
    if (accepted < 0)
      return XFER_LINE_FAILURE;
    done += accepted;
    if (done >= length)
      return 0;
    if (accepted > 0)
      clock.movedMs = ClockMs();
    if (int16_t code = Poll(s))
      return code;
  }
}

// Waits, polling, until what was written has left the line.
int16_t AwaitSent(Sender& s, WriteClock& clock) {
  for (;;) {
    const int32_t attempt = clock.AttemptMs();
    if (attempt == 0)
      return XFER_WRITE_TIMEOUT;
    const int16_t drained = PortDrain(s.port, attempt);
    if (drained == SERIAL_OK)
      return 0;
    if (drained != SERIAL_TIMEOUT)
      return XFER_LINE_FAILURE;
    if (int16_t code = Poll(s))
      return code;
  }
}

// part: the file bytes the block carries for the first time, counted once
// the line has room for the block.
int16_t SendBlock(Sender& s, YmodemBlock& b, uint8_t number, int32_t size, int16_t checksum,
                  int32_t part) {
  int32_t length = YmodemFrame(b, number, size, checksum);
  WriteClock clock;
  if (int16_t code = AwaitRoom(s, clock, length))
    return code;
  s.record.byteCount += part;
  if (int16_t code = Poll(s))
    return code;
  return Write(s, clock, b.bytes, length);
}

// A data block goes again after a stray character; ACK or G is taken.
int16_t SendDataBlock(Sender& s, YmodemBlock& b, uint8_t number, int32_t size, int16_t checksum,
                      int32_t part) {
  const int32_t offset = s.record.byteCount;
  for (bool again = false;; again = true) {
    if (int16_t code = SendBlock(s, b, number, size, checksum, again ? 0 : part))
      return code;
    char filled[48] = "";
    if (part < size)
      std::snprintf(filled, sizeof filled, ", %ld of them from the file", static_cast<long>(part));
    TraceRecord("block %d%s: %ld bytes at %ld%s", number, again ? " again" : "",
                static_cast<long>(size), static_cast<long>(offset), filled);
    int16_t c = ReadCharTimed(s.port, 0);
    if (c == SERIAL_TIMEOUT || c == YMODEM_ACK || c == YMODEM_REQUEST_G) {
      s.record.fileErrors = 0;
      return 0;
    }
    if (c < 0)
      return XFER_LINE_FAILURE;
    if (c == YMODEM_NAK || c == YMODEM_CAN) {
      TraceRecord("%s after block %d", NameOf(c).text, number);
      return XFER_CANCELLED_BY_RECEIVER;
    }
    if (int16_t code = Purge(s))
      return code;
    if (int16_t code = CountError(s.record.fileErrors, c, "after a data block"))
      return code;
  }
}

// What the receiver sent before the EOT went out cannot answer it: the
// requests and acknowledgements that it sent while the line was held up are
// dropped, or an adapter that lost power mid-file would seem to take the EOT.
// The first other character is handed on, to be taken as an answer would be.
int16_t WaitingBeforeEot(PORT* port) {
  int16_t dropped = 0;
  int16_t c = ReadCharTimed(port, 0);
  for (; c == YMODEM_ACK || c == YMODEM_REQUEST_G; c = ReadCharTimed(port, 0))
    ++dropped;
  if (dropped > 0)
    TraceRecord("before the EOT: %d stale requests and acknowledgements dropped", dropped);
  if (c >= 0)
    TraceRecord("before the EOT: %s", NameOf(c).text);
  return c;
}

// The EOT goes out only for the file that was checked: one that changed
// meanwhile is cancelled instead.
int16_t SendEndOfFile(Sender& s, int16_t handle) {
  static const uint8_t eot = YMODEM_EOT;
  for (;;) {
    // The blocks leave the line first, so that all the receiver said before
    // it could see the EOT is already here to be dropped.
    WriteClock blocksClock;
    if (int16_t code = AwaitSent(s, blocksClock))
      return code;
    int16_t c = WaitingBeforeEot(s.port);
    if (c == SERIAL_TIMEOUT) {
      if (FileUnchanged(handle) == 0)
        return XFER_FILE_CHANGED;
      // The time for an answer counts from the EOT leaving the line.
      WriteClock clock;
      if (int16_t code = Write(s, clock, &eot, 1))
        return code;
      if (int16_t code = AwaitSent(s, clock))
        return code;
      TraceRecord("EOT sent");
      for (int16_t second = 0; second < SILENT_SECONDS && c == SERIAL_TIMEOUT; ++second) {
        c = ReadCharTimed(s.port, READ_MS);
        if (c == SERIAL_TIMEOUT) {
          if (int16_t code = Poll(s))
            return code;
        }
      }
      if (c >= 0)
        TraceRecord("EOT answered %s", NameOf(c).text);
    }
    if (c == YMODEM_ACK || c == YMODEM_REQUEST_G) {
      s.record.fileErrors = 0;
      return 0;
    }
    if (c == YMODEM_NAK || c == YMODEM_CAN)
      return XFER_CANCELLED_BY_RECEIVER;
    if (c < 0 && c != SERIAL_TIMEOUT)
      return XFER_LINE_FAILURE;
    if (c >= 0) {
      if (int16_t code = Purge(s))
        return code;
    }
    if (int16_t code = CountError(s.record.fileErrors, c, "in answer to the EOT"))
      return code;
  }
}

// Block 0: name in lower case, NUL, "length mtime-in-octal 0", NUL fill.
int16_t FrameHeader(YmodemBlock& b, const char* fileName, const FileFacts& facts) {
  return YmodemFrameHeader(b.data(), fileName, &facts, nullptr) == 0 ? 0 : XFER_FILE_ERROR;
}

// The file is read ahead a piece at a time, so that a fast line costs one
// file read for every piece, not one for every block.
constexpr int32_t READ_AHEAD = 16 * YMODEM_LARGE_BLOCK;

struct FileAhead {
  int16_t handle;
  int32_t next;
  int32_t end;
  uint8_t bytes[READ_AHEAD];
};

bool ReadPart(FileAhead& file, uint8_t* data, int32_t length) {
  int32_t done = 0;
  while (done < length) {
    if (file.next == file.end) {
      int32_t got = FileRead(file.handle, file.bytes, READ_AHEAD);
      if (got <= 0)
        return false;
      file.next = 0;
      file.end = got;
    }
    const int32_t take = std::min(length - done, file.end - file.next);
    std::memcpy(data + done, file.bytes + file.next, static_cast<size_t>(take));
    file.next += take;
    done += take;
  }
  return true;
}

int16_t SendData(Sender& s, YmodemBlock& b, FileAhead& file, int32_t length) {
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
    const int32_t size = YmodemDataBlockSize(left);
    const int32_t part = std::min(size, left);
    if (!ReadPart(file, b.data(), part))
      return FileUnchanged(file.handle) == 0 ? XFER_FILE_CHANGED : XFER_FILE_ERROR;
    std::memset(b.data() + part, 0, static_cast<size_t>(size - part));
    if (int16_t code = SendDataBlock(s, b, number, size, checksum, part))
      return code;
    number = static_cast<uint8_t>(number + 1);
  }
  return SendEndOfFile(s, file.handle);
}

// No block goes out for a file that is no longer the one that was checked.
int16_t SendFile(Sender& s, YmodemBlock& b, FileAhead& file, const char* fileName,
                 const FileFacts& facts, int16_t checksum) {
  if (int16_t code = Poll(s))
    return code;
  if (FileUnchanged(file.handle) == 0)
    return XFER_FILE_CHANGED;
  if (int16_t code = FrameHeader(b, fileName, facts))
    return code;
  if (int16_t code = SendBlock(s, b, 0, YMODEM_SMALL_BLOCK, checksum, 0))
    return code;
  TraceRecord("block 0: the header of %s, %lld bytes", fileName,
              static_cast<long long>(facts.length));
  file.next = file.end = 0;
  return SendData(s, b, file, facts.length);
}

// The whole batch; the number of files sent or a negative code.
int16_t SendBatch(Sender& s, const char* fileName, YmodemBlock& b) {
  s.record = XferRecord{-1, 0, 0, 0, 0};
  if (int16_t code = Poll(s))
    return code;
  int16_t checksum = 0;
  if (int16_t code = AwaitStart(s, s.record.batchErrors, checksum))
    return code;
  s.record.checksumMode = checksum;
  int16_t sent = 0;
  FileFacts facts{};
  FileAhead file;
  file.handle = FileOpenRead(fileName);
  if (file.handle >= 0 && FileFactsOf(file.handle, &facts) != 0) {
    const int16_t code = SendFile(s, b, file, fileName, facts, checksum);
    FileClose(file.handle);
    if (code != 0)
      return code;
    sent = 1;
    s.record.byteCount = -1;
    s.record.fileLength = 0;
    s.record.checksumMode = checksum;
    if (int16_t code = AwaitStart(s, s.record.batchErrors, checksum))
      return code;
    s.record.checksumMode = checksum;
  } else {
    FileClose(file.handle);
  }
  std::memset(b.data(), 0, YMODEM_SMALL_BLOCK);
  if (int16_t code = SendBlock(s, b, 0, YMODEM_SMALL_BLOCK, checksum, 0))
    return code;
  TraceRecord("block 0: the end of the batch");
  return sent;
}

// Ten CAN and ten BS behind what is still queued, which is whole blocks, so
// that the receiver finds the cancel at a block boundary; then a second from
// when it has left the line, and a purge. Only a line that takes nothing for
// the sequence's whole limit loses what it holds, so that the cancel goes
// first once it moves again.
void Cancel(PORT* port) {
  uint8_t sequence[2 * YMODEM_CANCEL_RUN];
  std::memset(sequence, YMODEM_CAN, YMODEM_CANCEL_RUN);
  std::memset(sequence + YMODEM_CANCEL_RUN, YMODEM_BS, YMODEM_CANCEL_RUN);
  TraceRecord("cancel: %d CAN and %d BS", YMODEM_CANCEL_RUN, YMODEM_CANCEL_RUN);
  if (PortWrite(port, sequence, sizeof sequence, CANCEL_LIMIT_MS) != sizeof sequence) {
    TraceRecord("cancel: the line took nothing for 1 s, what it held is dropped");
    PortDiscardOutput(port);
    PortWrite(port, sequence, sizeof sequence, 0);
  }
  PortDrain(port, CANCEL_LIMIT_MS);
  Delay(1000);
  ClearRXBuffer(port);
}

const char* OutcomeText(int16_t result) {
  switch (result) {
    case XFER_CANCELLED_BY_RECEIVER:
      return "cancelled by the receiver";
    case XFER_ABORTED_BY_USER:
      return "aborted with Escape";
    case XFER_TERMINATED:
      return "stopped by a termination request";
    case XFER_TOO_MANY_ERRORS:
      return "too many errors";
    case XFER_WRITE_TIMEOUT:
      return "the line stopped taking data";
    case XFER_FILE_ERROR:
      return "the file could not be read";
    case XFER_EMPTY_FILE:
      return "the file is empty";
    case XFER_LINE_FAILURE:
      return "the line failed";
    case XFER_BAD_OPTION:
      return "unsupported option";
    case XFER_FILE_CHANGED:
      return "the file changed during the update";
    default:
      return result > 0 ? "batch sent" : "no file found";
  }
}

}  // namespace

int32_t YmodemDataBlockSize(int64_t left) {
  return left > SMALL_BLOCKS_FROM ? YMODEM_LARGE_BLOCK : YMODEM_SMALL_BLOCK;
}

int64_t YmodemBatchLineBytes(int64_t length) {
  constexpr int64_t FRAMING = YMODEM_BLOCK_HEAD + YMODEM_CRC_SIZE;
  int64_t bytes = 2 * (YMODEM_SMALL_BLOCK + FRAMING) + 1;  // block 0, the end block, EOT
  for (int64_t left = length; left > 0;) {
    const int32_t size = YmodemDataBlockSize(left);
    bytes += size + FRAMING;
    left -= size;
  }
  return bytes;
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
    Sender s{port, progress, XferRecord{}, ClockMs()};
    YmodemBlock block;
    TransferStopWatch(true);
    result = SendBatch(s, fileName, block);
    TransferStopWatch(false);
    TraceRecord("transfer result %d, %s; errors %d in the batch, %d in the file", result,
                OutcomeText(result), s.record.batchErrors, s.record.fileErrors);
    // A dead line cannot carry the cancel sequence.
    if (result < 0 && result != XFER_LINE_FAILURE)
      Cancel(port);
  }
  if (status != nullptr)
    status(OutcomeText(result));
  return result;
}

void YmodemCancel(PORT* port) {
  Cancel(port);
}
