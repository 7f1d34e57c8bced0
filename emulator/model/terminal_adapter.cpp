/*
 * Plays the adapter as a state machine driven by input bytes and by timers. Input first brings the
 * clock up to the byte's time with AdvanceTo, then gives the byte to the command line or to the
 * receiver, depending on the mode. A start command leads to the download, a complete batch to the
 * restart and ComeBack, and a cancelled or empty batch straight back to commands. Times passed in
 * must not run backwards.
 */
#include "terminal_adapter.h"

#include <algorithm>
#include <cctype>

#include "update_header.h"
#include "ymodem_bytes.h"

namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';
// Characters beyond this are echoed but not stored; the line still ends at its CR.
constexpr size_t kLineLimit = 255;

// Where the AT prefix begins, in either case; npos when the line has none.
size_t FindPrefix(const std::string& line) {
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) == 'A' &&
        std::toupper(static_cast<unsigned char>(line[i + 1])) == 'T')
      return i;
  return std::string::npos;
}

}  // namespace

// The callback captures this, so the object must stay at its address.
TerminalAdapter::TerminalAdapter(AdapterSettings settings)
    : settings_(std::move(settings)),
      receiver_(settings_, [this](int64_t timeUs, uint8_t byte) { Emit(timeUs, byte); }) {
  at_.password = settings_.password;
  if (settings_.Has(Fault::kDownloadAtOpen))
    EnterDownload(0);
}

int64_t TerminalAdapter::NextTimerUs() const {
  int64_t answerUs = answer_.empty() ? kNever : answer_.front().timeUs;
  return std::min({answerUs, restartEndUs_, receiver_.NextTimerUs()});
}

void TerminalAdapter::AdvanceTo(int64_t timeUs) {
  // Events run one at a time in order of their due times, and the next time is worked out afresh
  // because each event may set or clear a timer. On a tie the answer goes first: with a CR at 0
  // and a delay of 5000, READY and the first request are both due at 5000, and READY is sent
  // before it.
  while (NextTimerUs() <= timeUs) {
    if (!answer_.empty() && answer_.front().timeUs == NextTimerUs()) {
      Emit(answer_.front().timeUs, answer_.front().byte);
      answer_.pop_front();
    } else if (restartEndUs_ <= receiver_.NextTimerUs()) {
      // Cleared first, or the loop would find the same restart due again.
      restartEndUs_ = kNever;
      ComeBack();
    } else {
      int64_t due = receiver_.NextTimerUs();
      ReceiverEvent(due, receiver_.Fire(due));
    }
  }
}

void TerminalAdapter::Input(int64_t timeUs, uint8_t byte) {
  AdvanceTo(timeUs);
  switch (mode_) {
    case AdapterMode::kCommand:
      CommandByte(timeUs, byte);
      break;
    case AdapterMode::kDownload:
    case AdapterMode::kReceiving:
      ReceiverEvent(timeUs, receiver_.Input(timeUs, byte));
      break;
    case AdapterMode::kRestarting:
    case AdapterMode::kDown:
      break;
  }
}

void TerminalAdapter::CommandByte(int64_t timeUs, uint8_t byte) {
  if (settings_.Has(Fault::kSilent))
    return;
  // The rest of a cancel sequence belongs to the transfer, not to a command line.
  swallowCancelTail_ = swallowCancelTail_ && (byte == YMODEM_CAN || byte == YMODEM_BS);
  if (swallowCancelTail_)
    return;
  // Echo comes before the line is run, so the CR of ATE0 is still echoed.
  if (at_.echo)
    Emit(timeUs, byte);
  if (byte == kCr) {
    CommandLine(timeUs);
  } else if (byte == YMODEM_BS) {
    if (!line_.empty())
      line_.pop_back();
  } else if (byte != kLf && line_.size() < kLineLimit) {
    line_ += static_cast<char>(byte);
  }
}

void TerminalAdapter::CommandLine(int64_t timeUs) {
  std::string line;
  line.swap(line_);
  commandLines_.push_back(line);
  size_t prefix = FindPrefix(line);
  if (prefix == std::string::npos)
    return;
  // Characters before the prefix are ignored: xxATI8 runs I8. The verbose flag is read after this
  // call, so ATV0 is already answered with the numeric 0.
  AtAnswer answer = RunAtCommands(line.substr(prefix + 2), at_, settings_);
  int64_t answerUs = timeUs + settings_.replyDelayUs;
  // Held back until due, so that the echo of what arrives meanwhile goes first.
  for (char c : FrameAnswer(answer, at_.verbose))
    answer_.push_back({answerUs, static_cast<uint8_t>(c)});
  if (answer.result != AtResult::kNone && restarted_)
    answeredAfterRestart_ = true;
  // The mode changes at the CR itself; answerUs only sets when the first request is due.
  if (answer.startDownload)
    EnterDownload(answerUs);
}

void TerminalAdapter::EnterDownload(int64_t timeUs) {
  mode_ = AdapterMode::kDownload;
  receiver_.Start(timeUs);
}

void TerminalAdapter::ReceiverEvent(int64_t timeUs, YmodemReceiver::Event event) {
  using Event = YmodemReceiver::Event;
  switch (event) {
    case Event::kNone:
      return;
    case Event::kBlockBegun:
      mode_ = AdapterMode::kReceiving;
      return;
    case Event::kBatchComplete:
      batchComplete_ = true;
      mode_ = AdapterMode::kRestarting;
      // Milliseconds to microseconds: 3000 becomes 3000000.
      restartEndUs_ = timeUs + settings_.restartMs * 1000;
      return;
    case Event::kCancelledBySender:
      cancelSeen_ = true;
      cancelSeenUs_ = timeUs;
      break;
    case Event::kCancelledByReceiver:
      receiverCancelled_ = true;
      break;
    case Event::kEmptyBatch:
      break;
  }
  // Reached when a transfer ends without a complete batch. No restart follows, and the line starts
  // empty.
  mode_ = AdapterMode::kCommand;
  line_.clear();
  swallowCancelTail_ = true;
}

// Ends the restart. Echo and result mode return to their defaults, but the password is kept; a
// fixed new revision takes precedence over the VERSION in the last received file.
void TerminalAdapter::ComeBack() {
  restarted_ = true;
  if (settings_.Has(Fault::kStayDown)) {
    mode_ = AdapterMode::kDown;
    return;
  }
  if (settings_.revisionAfterRestart) {
    settings_.revision = *settings_.revisionAfterRestart;
  } else if (settings_.revisionFromFile && !files().empty()) {
    std::optional<std::string> version = UpdateHeaderValue(files().back().data, "VERSION");
    if (version)
      settings_.revision = *version;
  }
  mode_ = AdapterMode::kCommand;
  line_.clear();
  at_.echo = true;
  at_.verbose = true;
  at_.rejectAll = settings_.Has(Fault::kRejectImage);
}
