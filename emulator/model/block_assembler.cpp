/*
 * Gathers a block byte by byte after its lead: Begin fixes the size and check type, Add reports
 * completion, and only then may Check and Data be called.
 */
#include "block_assembler.h"

#include "crc16.h"
#include "ymodem_bytes.h"

void BlockAssembler::Begin(uint8_t lead, bool checksum) {
  active_ = true;
  checksum_ = checksum;
  dataSize_ = lead == YMODEM_STX ? YMODEM_LARGE_BLOCK : YMODEM_SMALL_BLOCK;
  bytes_.clear();
}

bool BlockAssembler::Add(uint8_t byte) {
  bytes_.push_back(byte);
  // Number, complement, data and check: 131 bytes for a small checksum block, 1028 for a large CRC
  // block.
  if (bytes_.size() < 2 + dataSize_ + (checksum_ ? 1 : 2))
    return false;
  active_ = false;
  return true;
}

BlockAssembler::Verdict BlockAssembler::Check() const {
  if (static_cast<uint8_t>(bytes_[0] + bytes_[1]) != 0xFF)
    return Verdict::kBadComplement;
  const uint8_t* data = bytes_.data() + 2;
  const uint8_t* check = data + dataSize_;
  if (checksum_)
    return model::Checksum8(data, dataSize_) == check[0] ? Verdict::kGood : Verdict::kBadCheck;
  uint16_t crc = model::Crc16Xmodem(data, dataSize_);
  bool good = check[0] == (crc >> 8) && check[1] == (crc & 0xFF);
  return good ? Verdict::kGood : Verdict::kBadCheck;
}

std::vector<uint8_t> BlockAssembler::Data() const {
  return std::vector<uint8_t>(bytes_.begin() + 2, bytes_.begin() + 2 + dataSize_);
}

// Still works after Abandon, which leaves the collected bytes in place until the next Begin.
bool BlockAssembler::HoldsCancel() const {
  for (size_t i = 1; i < bytes_.size(); ++i)
    if (bytes_[i - 1] == YMODEM_CAN && bytes_[i] == YMODEM_CAN)
      return true;
  return false;
}
