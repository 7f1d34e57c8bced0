// The far ends of the adapter link on the simulated world, for the tests and
// the fuzzers: a scripted peer, and the adapter model in download mode from
// the start as the sender's receiver.
#ifndef QUENDRIX_TESTS_TEST_PEERS_H
#define QUENDRIX_TESTS_TEST_PEERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "line_peer.h"
#include "terminal_adapter.h"

// Sends scripted bytes at scripted times and ignores what it receives.
class ScriptPeer : public LinePeer {
 public:
  ScriptPeer() = default;
  explicit ScriptPeer(const std::vector<TimedByte>& script);
  // Calls must come in time order.
  void Say(int64_t atMs, const std::string& text);
  void Input(int64_t, uint8_t) override {}
  void AdvanceTo(int64_t) override {}
  int64_t NextTimerUs() const override { return kNever; }
};

// A script read from fuzz input as pairs of a gap (below 128: steps of a
// millisecond; from 128 up: steps of 50 ms) and a byte.
std::vector<TimedByte> ReadScript(const uint8_t* data, size_t size);

// An adapter that waits for a file when the port opens and answers at once,
// with its faults; it does not give up on a block that the line holds up.
AdapterSettings Receiving(const std::vector<Fault>& faults = {});

// The data blocks it received, repeats included, in order.
std::vector<ReceivedBlock> DataBlocks(const TerminalAdapter& adapter);
// The first file as it received it, cut to the announced length.
std::string FileReceived(const TerminalAdapter& adapter);
// Whether its batch ended with the end-of-batch block, with or without a file.
bool BatchEnded(const TerminalAdapter& adapter);

// What a line between the sender and the adapter model adds to the model's
// answers, where the model's faults cannot say it.
struct Additions {
  int straysAfterBlocks = 0;   // a stray character after each of the first that many data blocks
  uint8_t eotAnswer = 0;       // not 0: the answer to the first EOT, in place of the model's
  bool canAfterBatch = false;  // a single CAN once the end-of-batch block has arrived
};

// The adapter model behind such a line.
class AddingLine : public LinePeer {
 public:
  AddingLine(const AdapterSettings& settings, const Additions& additions);

  void Input(int64_t timeUs, uint8_t byte) override;
  void AdvanceTo(int64_t timeUs) override;
  int64_t NextTimerUs() const override { return adapter_.NextTimerUs(); }

  const TerminalAdapter& adapter() const { return adapter_; }

 private:
  // Passes on what the model has said.
  void TakeOutput();

  TerminalAdapter adapter_;
  Additions additions_;
  int strays_ = 0;
  bool eotAnswered_ = false;
};

#endif
