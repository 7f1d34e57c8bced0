// The far ends of the sim tests of the adapter link: a scripted peer, and the
// adapter model in download mode from the start as the sender's receiver.
#ifndef QUENDRIX_TESTS_SIM_TEST_PEERS_H
#define QUENDRIX_TESTS_SIM_TEST_PEERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures.h"
#include "line_peer.h"
#include "terminal_adapter.h"

// Sends scripted text at scripted times and ignores what it receives.
class ScriptPeer : public LinePeer {
 public:
  // Calls must come in time order.
  void Say(int64_t atMs, const std::string& text);
  void Input(int64_t, uint8_t) override {}
  void AdvanceTo(int64_t) override {}
  int64_t NextTimerUs() const override { return kNever; }
};

// An adapter that waits for a file when the port opens and answers at once,
// with its faults; it does not give up on a block that the line holds up.
AdapterSettings Receiving(const std::vector<Fault>& faults = {});

// An adapter that answers the dialogue as QX-ISDN TA revision 3C and runs
// the test files' firmware, revision 3D, after its restart.
AdapterSettings Updating();

// The data blocks it received, repeats included, in order.
std::vector<ReceivedBlock> DataBlocks(const TerminalAdapter& adapter);
// The first file as it received it, cut to the announced length.
std::string FileReceived(const TerminalAdapter& adapter);
// Whether its batch ended with the end-of-batch block, with or without a file.
bool BatchEnded(const TerminalAdapter& adapter);

#endif
