// The sender's block check, table-driven. Eight bytes go in one step: table k
// holds what a byte adds to the check when k more bytes follow it, so the
// eight lookups of a step are independent of each other. Fewer bytes than a
// step go one at a time through the first table.
#include "ymodem_crc.h"

#include <array>

namespace {

constexpr uint16_t CRC_POLYNOMIAL = 0x1021;
constexpr size_t CRC_SLICE = 8;

using CrcTables = std::array<std::array<uint16_t, 256>, CRC_SLICE>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (size_t byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ CRC_POLYNOMIAL : crc << 1);
    tables[0][byte] = crc;
  }
  for (size_t k = 1; k < CRC_SLICE; ++k) {
    for (size_t byte = 0; byte < 256; ++byte) {
      const uint16_t before = tables[k - 1][byte];
      tables[k][byte] = static_cast<uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  }
  return tables;
}

constexpr CrcTables CRC_TABLES = MakeCrcTables();

}  // namespace

uint16_t YmodemCrc16(const uint8_t* data, size_t length) {
  const auto& t = CRC_TABLES;
  uint16_t crc = 0;
  size_t i = 0;
  for (; i + CRC_SLICE <= length; i += CRC_SLICE) {
    const uint8_t* p = data + i;
    crc = static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ data[i]]);
  return crc;
}
