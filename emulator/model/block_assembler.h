// Collects one YMODEM block from its lead byte to its check bytes and judges it.
#ifndef QUENDRIX_EMULATOR_BLOCK_ASSEMBLER_H
#define QUENDRIX_EMULATOR_BLOCK_ASSEMBLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

class BlockAssembler {
 public:
  enum class Verdict { kGood, kBadComplement, kBadCheck };

  // lead is SOH (128 data bytes) or STX (1024); checksum selects the 8-bit sum over the CRC.
  void Begin(uint8_t lead, bool checksum);
  bool active() const { return active_; }
  // True when this byte completed the block.
  bool Add(uint8_t byte);
  void Abandon() { active_ = false; }

  Verdict Check() const;
  uint8_t number() const { return bytes_[0]; }
  std::vector<uint8_t> Data() const;
  // Whether the bytes so far hold the start of a cancel sequence (CAN CAN).
  bool HoldsCancel() const;

 private:
  bool active_ = false;
  bool checksum_ = false;
  size_t dataSize_ = 0;
  std::vector<uint8_t> bytes_;  // everything after the lead byte
};

#endif
