/*
 * Prepares adapter settings for the sim tests and reads back what the adapter model received. A
 * test builds a TerminalAdapter from Updating or Receiving, runs the program or the sender against
 * it, then passes it to the readers. These return copies, so the results outlive the adapter.
 */
#include "test_peers.h"

void ScriptPeer::Say(int64_t atMs, const std::string& text) {
  // The characters of one text share the same time, converted from milliseconds to the
  // microseconds of the line.
  for (unsigned char c : text)
    Emit(atMs * 1000, c);
}

AdapterSettings Updating() {
  AdapterSettings settings;
  settings.revisionAfterRestart = "3D";
  return settings;
}

AdapterSettings Receiving(const std::vector<Fault>& faults) {
  AdapterSettings settings;
  settings.faults.insert(Fault::kDownloadAtOpen);
  settings.faults.insert(faults.begin(), faults.end());
  settings.protocolDelayUs = 0;
  // Half of kNever is far beyond a test's duration and leaves room to add the current time.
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
  // An adapter without a file and one with an empty file both give "".
  if (adapter.files().empty())
    return "";
  const std::vector<uint8_t>& data = adapter.files().front().data;
  return std::string(data.begin(), data.end());
}

bool BatchEnded(const TerminalAdapter& adapter) {
  const std::vector<ReceivedBlock>& blocks = adapter.receiver().blocks();
  // The emptiness test comes first because back() on an empty vector is undefined.
  return !blocks.empty() && blocks.back().kind == ReceivedBlock::Kind::kEndOfBatch;
}
