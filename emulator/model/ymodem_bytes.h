// Control characters of the YMODEM line protocol.
#ifndef QUENDRIX_EMULATOR_YMODEM_BYTES_H
#define QUENDRIX_EMULATOR_YMODEM_BYTES_H

#include <cstdint>

// Names the single bytes that frame blocks, acknowledge or cancel a transfer, and ask for CRC or
// streaming mode.
constexpr uint8_t kSoh = 0x01;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCan = 0x18;
constexpr uint8_t kRequestCrc = 'C';
constexpr uint8_t kRequestG = 'G';

#endif
