#include "test_peers.h"

#include <algorithm>
#include <cstdlib>

// The model's block check, so the peer does not lean on the sender's own.
#include "crc16.h"

namespace {
constexpr uint8_t kSoh = 0x01, kStx = 0x02, kEot = 0x04, kAck = 0x06, kNak = 0x15, kCan = 0x18;
constexpr int64_t kSecondUs = 1000000;
}  // namespace

std::string Payload(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

void ScriptPeer::Say(int64_t atMs, const std::string& text) {
  for (unsigned char c : text)
    Emit(atMs * 1000, c);
}

bool ReceiverPeer::Checksum(Phase phase) const {
  const bool batch = faults_.requests[0] == kNak;
  switch (phase) {
    case kBatchStart:
      return batch;
    case kBatchEnd:
      return batch || faults_.requests[2] == kNak;
    default:
      return faults_.requests[1] == kNak;
  }
}

void ReceiverPeer::Request(int64_t timeUs) {
  ++requests_;
  if (phase_ == kBatchStart && faults_.canCanAtStart) {
    Emit(timeUs, kCan);
    Emit(timeUs, kCan);
    phase_ = kDone;
    return;
  }
  Emit(timeUs, static_cast<uint8_t>(faults_.requests[phase_ == kBatchStart  ? 0
                                                     : phase_ == kFileStart ? 1
                                                                            : 2]));
}

void ReceiverPeer::Waiting(int64_t timeUs, Phase phase) {
  phase_ = phase;
  Request(timeUs);
  nextRequestUs_ = timeUs + kSecondUs;
}

void ReceiverPeer::AdvanceTo(int64_t timeUs) {
  while ((phase_ == kBatchStart || phase_ == kFileStart || phase_ == kBatchEnd) &&
         nextRequestUs_ <= timeUs) {
    Request(nextRequestUs_);
    nextRequestUs_ += kSecondUs;
  }
}

void ReceiverPeer::Input(int64_t timeUs, uint8_t byte) {
  if (!pending_.empty()) {
    pending_ += static_cast<char>(byte);
    if (pending_.size() == pendingLength_)
      TakeBlock(timeUs);
    return;
  }
  if (phase_ == kDone)
    return;
  if (byte == kSoh || byte == kStx) {
    Phase checkPhase = phase_ == kData ? kFileStart : phase_;
    pendingLength_ = 3 + (byte == kStx ? 1024 : 128) + (Checksum(checkPhase) ? 1 : 2);
    pending_ = std::string(1, static_cast<char>(byte));
    nextRequestUs_ = kNever;
    return;
  }
  if (byte == kEot && phase_ == kData) {
    eotTimesUs_.push_back(timeUs);
    if (!faults_.silentOnEot) {
      Emit(timeUs, kAck);
      Waiting(timeUs, kBatchEnd);
    }
    return;
  }
  if (byte == kCan)
    phase_ = kDone;
}

void ReceiverPeer::TakeBlock(int64_t timeUs) {
  Block block;
  block.timeUs = timeUs;
  block.number = static_cast<uint8_t>(pending_[1]);
  block.size = pending_[0] == static_cast<char>(kStx) ? 1024 : 128;
  block.data = pending_.substr(3, static_cast<size_t>(block.size));
  const std::string check = pending_.substr(3 + static_cast<size_t>(block.size));
  const auto* data = reinterpret_cast<const uint8_t*>(block.data.data());
  std::string expected;
  if (check.size() == 1) {
    expected = std::string(1, static_cast<char>(model::Checksum8(data, block.data.size())));
  } else {
    uint16_t crc = model::Crc16Xmodem(data, block.data.size());
    expected = {static_cast<char>(crc >> 8), static_cast<char>(crc & 0xFF)};
  }
  block.intact = static_cast<uint8_t>(pending_[2]) == 255 - block.number && check == expected;
  block.repeat = false;
  pending_.clear();

  if (block.number == 0 && (phase_ == kBatchStart || phase_ == kBatchEnd)) {
    const bool header = phase_ == kBatchStart && block.data[0] != '\0';
    block.kind = header ? 'H' : 'E';
    blocks_.push_back(block);
    if (!header) {
      batchEnded_ = true;
      phase_ = kDone;
      return;
    }
    headerName_ = block.data.c_str();
    headerFields_ = block.data.c_str() + headerName_.size() + 1;
    Waiting(timeUs, kFileStart);
    return;
  }
  phase_ = kData;
  block.kind = 'D';
  block.repeat = block.number != (dataBlocks_ + 1) % 256;
  blocks_.push_back(block);
  if (block.repeat)
    return;
  ++dataBlocks_;
  if (dataBlocks_ == faults_.nakAfterBlock)
    Emit(timeUs, kNak);
  if (dataBlocks_ == faults_.strayAfterBlock)
    Emit(timeUs, 'x');
}

std::string ReceiverPeer::File() const {
  std::string file;
  for (const Block& block : blocks_) {
    if (block.kind == 'D' && !block.repeat)
      file += block.data;
  }
  file.resize(std::min(file.size(), static_cast<size_t>(std::atol(headerFields_.c_str()))));
  return file;
}
