// Block framing of the YMODEM sender.
#include "ymodem_block.h"

#include <cstddef>

#include "ymodem_crc.h"

int32_t YmodemFrame(YmodemBlock& block, uint8_t number, int32_t size, int16_t checksum) {
  // Sizes other than 1024 get the 128-byte lead, so callers must pass one of those two.
  block.bytes[0] = size == YMODEM_LARGE_BLOCK ? YMODEM_STX : YMODEM_SOH;
  block.bytes[1] = number;
  block.bytes[2] = static_cast<uint8_t>(255 - number);
  const uint8_t* data = block.data();
  int32_t length = YMODEM_BLOCK_HEAD + size;
  if (checksum != 0) {
    uint8_t sum = 0;
    for (int32_t i = 0; i < size; ++i)
      sum = static_cast<uint8_t>(sum + data[i]);
    block.bytes[length++] = sum;
  } else {
    const uint16_t crc = YmodemCrc16(data, static_cast<size_t>(size));
    // The CRC goes high byte first: 0x1234 is sent as 0x12, 0x34. A 128-byte block thus takes 133
    // bytes, against 132 with the sum.
    block.bytes[length++] = static_cast<uint8_t>(crc >> 8);
    block.bytes[length++] = static_cast<uint8_t>(crc & 0xFF);
  }
  return length;
}
