// The terminal adapter on the far end of the line: AT commands, the YMODEM-g
// download of a firmware image, and the restart that follows it.
#ifndef QUENDRIX_EMULATOR_TERMINAL_ADAPTER_H
#define QUENDRIX_EMULATOR_TERMINAL_ADAPTER_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "adapter_settings.h"
#include "at_commands.h"
#include "line_peer.h"
#include "ymodem_receiver.h"

enum class AdapterMode {
  kCommand,     // answers AT commands
  kDownload,    // waits for a batch, asking for it
  kReceiving,   // a batch is under way
  kRestarting,  // silent and deaf after a batch
  kDown,        // never answers again
};

class TerminalAdapter : public LinePeer {
 public:
  explicit TerminalAdapter(AdapterSettings settings = {});
  TerminalAdapter(const TerminalAdapter&) = delete;
  TerminalAdapter& operator=(const TerminalAdapter&) = delete;

  void Input(int64_t timeUs, uint8_t byte) override;
  void AdvanceTo(int64_t timeUs) override;
  int64_t NextTimerUs() const override;

  AdapterMode mode() const { return mode_; }
  bool batchComplete() const { return batchComplete_; }
  bool cancelSeen() const { return cancelSeen_; }         // the sender cancelled
  int64_t cancelSeenUs() const { return cancelSeenUs_; }  // when; -1 while not
  bool receiverCancelled() const { return receiverCancelled_; }
  bool answeredAfterRestart() const { return answeredAfterRestart_; }
  const std::vector<ReceivedFile>& files() const { return receiver_.files(); }
  const YmodemReceiver& receiver() const { return receiver_; }
  const std::string& password() const { return at_.password; }
  // Every line received in command mode, as it came, in order.
  const std::vector<std::string>& commandLines() const { return commandLines_; }
  bool echo() const { return at_.echo; }

 private:
  void CommandByte(int64_t timeUs, uint8_t byte);
  void CommandLine(int64_t timeUs);
  void ReceiverEvent(int64_t timeUs, YmodemReceiver::Event event);
  void EnterDownload(int64_t timeUs);
  void ComeBack();

  AdapterSettings settings_;
  YmodemReceiver receiver_;
  AdapterMode mode_ = AdapterMode::kCommand;
  AtState at_;
  std::string line_;
  std::vector<std::string> commandLines_;
  std::deque<TimedByte> answer_;
  int64_t restartEndUs_ = kNever;
  bool batchComplete_ = false;
  bool cancelSeen_ = false;
  int64_t cancelSeenUs_ = -1;
  bool receiverCancelled_ = false;
  bool restarted_ = false;
  bool answeredAfterRestart_ = false;
  bool swallowCancelTail_ = false;
};

#endif
