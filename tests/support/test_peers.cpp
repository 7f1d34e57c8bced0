/*
 * Plays the far end of the line in simulated time. ScriptPeer queues its script through Emit up
 * front. AddingLine hands each byte to the adapter model, compares the receiver's counts before
 * and after to see what that byte completed, and emits the model's answer with the additions after
 * it or in its place. The free functions set up the model and read its results.
 */
#include "test_peers.h"

#include <deque>

#include "ymodem_bytes.h"

ScriptPeer::ScriptPeer(const std::vector<TimedByte>& script) {
  for (const TimedByte& b : script)
    Emit(b.timeUs, b.byte);
}

void ScriptPeer::Say(int64_t atMs, const std::string& text) {
  for (unsigned char c : text)
    Emit(atMs * 1000, c);
}

std::vector<TimedByte> ReadScript(const uint8_t* data, size_t size) {
  std::vector<TimedByte> script;
  int64_t atUs = 0;
  // A last byte without a partner is dropped. The gaps add up: 5 means 5 ms, 128 no gap, 130 two
  // steps or 100 ms.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t gap = data[i];
    atUs += gap < 128 ? gap * 1000LL : (gap - 128) * 50000LL;
    script.push_back({atUs, data[i + 1]});
  }
  return script;
}

AdapterSettings Receiving(const std::vector<Fault>& faults) {
  AdapterSettings settings;
  settings.faults.insert(Fault::kDownloadAtOpen);
  settings.faults.insert(faults.begin(), faults.end());
  settings.protocolDelayUs = 0;
  // Half of kNever leaves room to add the current time without passing kNever.
  settings.blockTimeoutUs = LinePeer::kNever / 2;
  return settings;
}

std::vector<ReceivedBlock> DataBlocks(const TerminalAdapter& adapter) {
  std::vector<ReceivedBlock> data;
  for (const ReceivedBlock& block : adapter.receiver().blocks()) {
    if (block.kind == ReceivedBlock::Kind::kData)
      data.push_back(block);
  }
  return data;
}

std::string FileReceived(const TerminalAdapter& adapter) {
  if (adapter.files().empty())
    return "";
  const std::vector<uint8_t>& data = adapter.files().front().data;
  return std::string(data.begin(), data.end());
}

bool BatchEnded(const TerminalAdapter& adapter) {
  const std::vector<ReceivedBlock>& blocks = adapter.receiver().blocks();
  return !blocks.empty() && blocks.back().kind == ReceivedBlock::Kind::kEndOfBatch;
}

AddingLine::AddingLine(const AdapterSettings& settings, const Additions& additions)
    : adapter_(settings), additions_(additions) {}

void AddingLine::Input(int64_t timeUs, uint8_t byte) {
  // Older output is passed on first, so that the clear() below drops only the model's answer to
  // this EOT.
  TakeOutput();
  const YmodemReceiver& receiver = adapter_.receiver();
  const size_t blocks = receiver.blocks().size();
  const size_t eots = receiver.endOfFileTimesUs().size();
  adapter_.Input(timeUs, byte);
  if (additions_.eotAnswer != 0 && !eotAnswered_ && receiver.endOfFileTimesUs().size() > eots) {
    eotAnswered_ = true;
    adapter_.Output().clear();
    Emit(timeUs, additions_.eotAnswer);
    return;
  }
  // The model's own answer goes out before a stray or a CAN.
  TakeOutput();
  if (receiver.blocks().size() == blocks)
    return;
  const ReceivedBlock& block = receiver.blocks().back();
  // A repeated block gets no stray and uses up none of the count.
  if (block.kind == ReceivedBlock::Kind::kData && !block.repeat &&
      strays_ < additions_.straysAfterBlocks) {
    ++strays_;
    Emit(timeUs, '?');
  }
  if (block.kind == ReceivedBlock::Kind::kEndOfBatch && additions_.canAfterBatch)
    Emit(timeUs, YMODEM_CAN);
}

void AddingLine::AdvanceTo(int64_t timeUs) {
  adapter_.AdvanceTo(timeUs);
  TakeOutput();
}

void AddingLine::TakeOutput() {
  std::deque<TimedByte>& out = adapter_.Output();
  for (const TimedByte& b : out)
    Emit(b.timeUs, b.byte);
  out.clear();
}
