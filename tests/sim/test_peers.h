// Small scripted far ends for the tests of the adapter link.
#ifndef QUENDRIX_TESTS_SIM_TEST_PEERS_H
#define QUENDRIX_TESTS_SIM_TEST_PEERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "line_peer.h"

// Ten CAN and ten BS: how the sender ends every failed transfer.
inline const std::string kCancelSequence = std::string(10, '\x18') + std::string(10, '\x08');

// File contents that hold every byte value, NUL and 0x1A included.
std::string Payload(size_t length);

// Sends scripted text at scripted times and ignores what it receives.
class ScriptPeer : public LinePeer {
 public:
  // Calls must come in time order.
  void Say(int64_t atMs, const std::string& text);
  void Input(int64_t, uint8_t) override {}
  void AdvanceTo(int64_t) override {}
  int64_t NextTimerUs() const override { return kNever; }
};

// A YMODEM-g receiver that takes the batch apart and can misbehave on cue.
class ReceiverPeer : public LinePeer {
 public:
  struct Faults {
    // What it sends to ask for the batch start, the file start and the batch
    // end ('G', or NAK for checksum mode, or anything else), once a second.
    char requests[3] = {'G', 'G', 'G'};
    bool canCanAtStart = false;
    int nakAfterBlock = 0;    // data block number counted from 1; 0: never
    int strayAfterBlock = 0;  // sends one 'x' after this block
    bool silentOnEot = false;
  };
  struct Block {
    char kind;       // 'H' batch header, 'D' data, 'E' end of batch
    bool repeat;     // a data block sent again
    int64_t timeUs;  // when its last byte arrived
    int number;
    int size;
    std::string data;
    bool intact;  // complement and check as they should be
  };

  ReceiverPeer() = default;
  explicit ReceiverPeer(const Faults& faults) : faults_(faults) {}

  void Input(int64_t timeUs, uint8_t byte) override;
  void AdvanceTo(int64_t timeUs) override;
  int64_t NextTimerUs() const override { return phase_ < kDone ? nextRequestUs_ : kNever; }

  const std::vector<Block>& Blocks() const { return blocks_; }
  // Data blocks as received, repeats left out, cut to the announced length.
  std::string File() const;
  std::string HeaderName() const { return headerName_; }
  std::string HeaderFields() const { return headerFields_; }
  const std::vector<int64_t>& EotTimesUs() const { return eotTimesUs_; }
  bool BatchEnded() const { return batchEnded_; }
  int Requests() const { return requests_; }

 private:
  enum Phase { kBatchStart, kFileStart, kData, kBatchEnd, kDone };

  void Request(int64_t timeUs);
  void Waiting(int64_t timeUs, Phase phase);
  bool Checksum(Phase phase) const;
  void TakeBlock(int64_t timeUs);

  Faults faults_;
  Phase phase_ = kBatchStart;
  int64_t nextRequestUs_ = 0;
  int requests_ = 0;
  std::string pending_;
  size_t pendingLength_ = 0;
  std::vector<Block> blocks_;
  std::string headerName_;
  std::string headerFields_;
  int dataBlocks_ = 0;
  std::vector<int64_t> eotTimesUs_;
  bool batchEnded_ = false;
};

#endif
