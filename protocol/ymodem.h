// Batch file sender over an open port.
#ifndef QUENDRIX_PROTOCOL_YMODEM_H
#define QUENDRIX_PROTOCOL_YMODEM_H

#include <cstdint>

#include "serial.h"
#include "ymodem_bytes.h"

// Selects the streaming variant: no acknowledgements between blocks.
enum { YMODEM_OPTION_STREAMING = 1011 };

// Result codes (negative) of the sender.
enum {
  XFER_CANCELLED_BY_RECEIVER = -1,
  XFER_ABORTED_BY_USER = -2,
  XFER_TOO_MANY_ERRORS = -3,
  XFER_WRITE_TIMEOUT = -4,
  XFER_FILE_ERROR = -5,
  XFER_EMPTY_FILE = -6,
  XFER_TERMINATED = -7,  // a termination request stopped it as the abort key would
  XFER_LINE_FAILURE = -8,
  XFER_BAD_OPTION = -9,
  XFER_FILE_CHANGED = -10,  // the file is no longer the one that was checked
};

// The running transfer as the progress callback sees it.
struct XferRecord {
  int32_t byteCount;   // file bytes read into blocks so far; -1 while no file is open
  int32_t fileLength;  // 0 while no file is being sent
  int16_t checksumMode;
  int16_t batchErrors;
  int16_t fileErrors;
};

using XferStatusCallback = void (*)(const char* text);
using XferProgressCallback = void (*)(XferRecord* record);

// The data block that carries the next part of a file of which left bytes
// are still unsent: YMODEM_LARGE_BLOCK while more than 896 are left,
// YMODEM_SMALL_BLOCK after that.
int32_t YmodemDataBlockSize(int64_t left);

// The characters that an error-free batch of one file of length bytes puts
// on the line in CRC mode: block 0, the data blocks, EOT and the end-of-batch
// block. The line time of the transfer follows from it.
int64_t YmodemBatchLineBytes(int64_t length);

// The cancel sequence that ends a batch under way, as the sender sends it
// when it gives up: the receiver goes back to its commands. Then a second's
// wait, and what came back meanwhile is dropped.
void YmodemCancel(PORT* port);

// Sends one file as a batch. Options are int16_t codes ended by 0.
// Result: the number of files sent, or a negative code.
int16_t NewYmodemSendWithOptions(PORT* port, const char* fileName, XferStatusCallback status,
                                 XferProgressCallback progress, ...);

#endif
