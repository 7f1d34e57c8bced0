// The block check of the YMODEM sender, for the sender and its tests.
#ifndef QUENDRIX_PROTOCOL_YMODEM_CRC_H
#define QUENDRIX_PROTOCOL_YMODEM_CRC_H

#include <cstddef>
#include <cstdint>

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final xor.
uint16_t YmodemCrc16(const uint8_t* data, size_t length);

#endif
