// CRC-16/XMODEM and the 8-bit checksum of YMODEM blocks.
#ifndef QUENDRIX_EMULATOR_CRC16_H
#define QUENDRIX_EMULATOR_CRC16_H

#include <cstddef>
#include <cstdint>

// The adapter's own, kept apart from the sender's so that each checks the other.
namespace model {

uint16_t Crc16Xmodem(const uint8_t* data, size_t length);
uint8_t Checksum8(const uint8_t* data, size_t length);

}  // namespace model

#endif
