/*
 * Computes the two block checks bit by bit and byte by byte, without tables or kept state.
 */
#include "crc16.h"

namespace model {

// Starts at 0, high bit first; the text "123456789" gives 0x31C3.
uint16_t Crc16Xmodem(const uint8_t* data, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

uint8_t Checksum8(const uint8_t* data, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i)
    sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

}  // namespace model
