// The YMODEM line protocol's vocabulary, shared by the sender, the adapter
// model, the tests' peers and the benchmarks, so that both ends of the line
// speak from one definition. (Each end keeps its own block check on purpose:
// the sender's and the model's CRC check each other.)
#ifndef QUENDRIX_PROTOCOL_YMODEM_BYTES_H
#define QUENDRIX_PROTOCOL_YMODEM_BYTES_H

#include <cstdint>

constexpr uint8_t YMODEM_SOH = 0x01;  // leads a block of 128 data bytes
constexpr uint8_t YMODEM_STX = 0x02;  // leads a block of 1024 data bytes
constexpr uint8_t YMODEM_EOT = 0x04;
constexpr uint8_t YMODEM_ACK = 0x06;
constexpr uint8_t YMODEM_BS = 0x08;
constexpr uint8_t YMODEM_NAK = 0x15;
constexpr uint8_t YMODEM_CAN = 0x18;
constexpr uint8_t YMODEM_REQUEST_CRC = 'C';  // plain YMODEM: blocks with a CRC, each acknowledged
constexpr uint8_t YMODEM_REQUEST_G = 'G';    // YMODEM-g: streamed blocks, none acknowledged

constexpr int32_t YMODEM_SMALL_BLOCK = 128;
constexpr int32_t YMODEM_LARGE_BLOCK = 1024;
// Block lead, number and its complement before the data; the CRC after it.
constexpr int32_t YMODEM_BLOCK_HEAD = 3;
constexpr int32_t YMODEM_CRC_SIZE = 2;
// How each side ends a transfer: this many CAN, then as many BS.
constexpr int32_t YMODEM_CANCEL_RUN = 10;

#endif
