// One YMODEM block as it goes on the line, and its framing; for the sender
// and for the benchmarks of block building.
#ifndef QUENDRIX_PLATFORM_YMODEM_BLOCK_H
#define QUENDRIX_PLATFORM_YMODEM_BLOCK_H

#include <cstdint>

constexpr int32_t YMODEM_SMALL_BLOCK = 128;
constexpr int32_t YMODEM_LARGE_BLOCK = 1024;

struct YmodemBlock {
  uint8_t bytes[3 + YMODEM_LARGE_BLOCK + 2];
  uint8_t* data() { return bytes + 3; }
};

// Frames the size data bytes already in the block: the lead byte, the number
// and its complement before them, the CRC (checksum 0) or the 8-bit sum after
// them. Returns the block's length on the line.
int32_t YmodemFrame(YmodemBlock& block, uint8_t number, int32_t size, int16_t checksum);

#endif
