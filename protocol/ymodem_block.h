// One YMODEM block as it goes on the line, and its framing; for the sender
// and for the benchmarks of block building.
#ifndef QUENDRIX_PROTOCOL_YMODEM_BLOCK_H
#define QUENDRIX_PROTOCOL_YMODEM_BLOCK_H

#include <cstdint>

#include "ymodem_bytes.h"

struct YmodemBlock {
  uint8_t bytes[YMODEM_BLOCK_HEAD + YMODEM_LARGE_BLOCK + YMODEM_CRC_SIZE];
  uint8_t* data() { return bytes + YMODEM_BLOCK_HEAD; }
};

// Frames the size data bytes already in the block: the lead byte, the number
// and its complement before them, the CRC (checksum 0) or the 8-bit sum after
// them. Returns the block's length on the line.
int32_t YmodemFrame(YmodemBlock& block, uint8_t number, int32_t size, int16_t checksum);

#endif
