// The adapter's YMODEM-g batch receiver (and, when set so, plain YMODEM).
#ifndef QUENDRIX_EMULATOR_YMODEM_RECEIVER_H
#define QUENDRIX_EMULATOR_YMODEM_RECEIVER_H

#include <cstdint>
#include <functional>
#include <vector>

#include "adapter_settings.h"
#include "batch_header.h"
#include "block_assembler.h"

struct ReceivedFile {
  BatchHeader header;
  std::vector<uint8_t> rawHeader;  // the data bytes of block 0 as they came
  std::vector<uint8_t> data;       // cut to the header's length
  bool ended = false;              // its EOT arrived
  // When its first data block began to arrive, when its last data block so
  // far was complete and when its EOT arrived; -1 until then.
  int64_t firstBlockUs = -1;
  int64_t lastBlockUs = -1;
  int64_t endUs = -1;
};

// One block as it arrived, in the receiver's log.
struct ReceivedBlock {
  enum class Kind { kHeader, kData, kEndOfBatch };
  Kind kind;
  int number;
  int size;        // data bytes: 128 or 1024
  int64_t timeUs;  // when its last byte arrived
  bool intact;     // complement and check as they should be
  bool repeat;     // a data block that came again
  std::vector<uint8_t> data;
};

class YmodemReceiver {
 public:
  enum class Event {
    kNone,
    kBlockBegun,          // the first byte of a block arrived
    kBatchComplete,       // the end-of-batch block after at least one file
    kEmptyBatch,          // the end-of-batch block before any file
    kCancelledBySender,   // CAN CAN between blocks, or inside a block that never completed
    kCancelledByReceiver  // a damaged or misplaced block, a timeout, or a fault
  };
  using Transmit = std::function<void(int64_t timeUs, uint8_t byte)>;

  YmodemReceiver(const AdapterSettings& settings, Transmit transmit);

  // Starts asking for a batch at timeUs.
  void Start(int64_t timeUs);
  Event Input(int64_t timeUs, uint8_t byte);
  // Runs a timer that fell due at or before timeUs.
  Event Fire(int64_t timeUs);
  int64_t NextTimerUs() const;

  const std::vector<ReceivedFile>& files() const { return files_; }
  const std::vector<ReceivedBlock>& blocks() const { return blocks_; }
  const std::vector<int64_t>& endOfFileTimesUs() const { return endOfFileTimesUs_; }
  int requests() const { return requests_; }

 private:
  enum class Phase { kWaitHeader, kWaitData, kData, kIdle };
  // The steps that begin with a request, in the order of AdapterSettings::requests.
  enum Step { kBatchStart, kFileStart, kBatchEnd };

  Event AtBoundary(int64_t timeUs, uint8_t byte);
  Event BlockDone(int64_t timeUs);
  Event Header(int64_t timeUs, const std::vector<uint8_t>& data);
  Event DataBlock(int64_t timeUs, const std::vector<uint8_t>& data);
  Event EndOfFile(int64_t timeUs);
  Event CancelOurselves(int64_t timeUs);
  void Answer(int64_t timeUs, uint8_t byte);
  Event Request(int64_t timeUs);
  void ScheduleRequest(int64_t timeUs);
  Step CurrentStep() const;
  uint8_t RequestByte(Step step) const;
  bool ChecksumBlocks() const;
  void Log(int64_t timeUs, bool intact);

  const AdapterSettings& settings_;
  Transmit transmit_;
  Phase phase_ = Phase::kIdle;
  BlockAssembler block_;
  int64_t requestDueUs_;
  int64_t blockDeadlineUs_;
  int64_t blockBeganUs_ = 0;
  bool lastWasCan_ = false;
  uint8_t lastNumber_ = 0;
  int dataBlocks_ = 0;
  int64_t bytesSeen_ = 0;
  uint8_t asked_[3] = {0, 0, 0};  // the request each step was last asked with
  std::vector<ReceivedFile> files_;
  std::vector<ReceivedBlock> blocks_;
  std::vector<int64_t> endOfFileTimesUs_;
  int requests_ = 0;
};

#endif
