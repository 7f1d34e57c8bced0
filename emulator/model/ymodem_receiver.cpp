/*
 * Receives a YMODEM batch, driven by Input for bytes and Fire for timers, and reports through
 * events when a block begins or the batch ends. The phase goes from waiting for a header to
 * waiting for data, to data, and back to waiting for a header at EOT; an empty name there closes
 * the batch. Requests repeat until a block begins. Idle ends the session: bytes and timers are
 * then ignored until Start, which also discards the files and logs of the batch before.
 */
#include "ymodem_receiver.h"

#include <algorithm>
#include <iterator>

#include "line_peer.h"
#include "ymodem_bytes.h"

using Event = YmodemReceiver::Event;

YmodemReceiver::YmodemReceiver(const AdapterSettings& settings, Transmit transmit)
    : settings_(settings),
      transmit_(std::move(transmit)),
      requestDueUs_(LinePeer::kNever),
      blockDeadlineUs_(LinePeer::kNever) {}

void YmodemReceiver::Start(int64_t timeUs) {
  phase_ = Phase::kWaitHeader;
  block_.Abandon();
  lastWasCan_ = false;
  lastNumber_ = 0;
  dataBlocks_ = 0;
  bytesSeen_ = 0;
  // Zero means nothing asked yet, so a block arriving before the first request is taken as a CRC
  // block.
  std::fill(std::begin(asked_), std::end(asked_), 0);
  files_.clear();
  blocks_.clear();
  endOfFileTimesUs_.clear();
  requests_ = 0;
  blockDeadlineUs_ = LinePeer::kNever;
  ScheduleRequest(timeUs);
}

int64_t YmodemReceiver::NextTimerUs() const {
  if (phase_ == Phase::kIdle)
    return LinePeer::kNever;
  return std::min(requestDueUs_, blockDeadlineUs_);
}

Event YmodemReceiver::Fire(int64_t timeUs) {
  if (phase_ == Phase::kIdle)
    return Event::kNone;
  // The deadline is checked before the request timer, as an unfinished block decides the session.
  if (blockDeadlineUs_ <= timeUs) {
    blockDeadlineUs_ = LinePeer::kNever;
    block_.Abandon();
    // Once a block is open its CANs are stored as block bytes, so a sender's cancel in mid-block
    // only shows here, when the block stays incomplete.
    if (block_.HoldsCancel()) {
      phase_ = Phase::kIdle;
      return Event::kCancelledBySender;
    }
    return CancelOurselves(timeUs);
  }
  if (requestDueUs_ <= timeUs) {
    const int64_t due = requestDueUs_;
    // Counted from the due time rather than the call, so that the interval does not drift. Set
    // before Request, which may end the session.
    requestDueUs_ += settings_.requestIntervalUs;
    return Request(due);
  }
  return Event::kNone;
}

Event YmodemReceiver::Input(int64_t timeUs, uint8_t byte) {
  if (phase_ == Phase::kIdle)
    return Event::kNone;
  // Applied before the byte is interpreted, so it can hit a lead byte or an EOT as well as data.
  if (settings_.Has(Fault::kCorruptByte) && bytesSeen_ == settings_.corruptByte)
    byte = static_cast<uint8_t>(~byte);
  ++bytesSeen_;
  if (!block_.active())
    return AtBoundary(timeUs, byte);
  if (!block_.Add(byte))
    return Event::kNone;
  blockDeadlineUs_ = LinePeer::kNever;
  return BlockDone(timeUs);
}

Event YmodemReceiver::AtBoundary(int64_t timeUs, uint8_t byte) {
  bool can = byte == YMODEM_CAN;
  bool secondCan = can && lastWasCan_;
  // Two CANs must follow each other directly; any byte between them starts the count again.
  lastWasCan_ = can && !secondCan;
  if (secondCan) {
    phase_ = Phase::kIdle;
    return Event::kCancelledBySender;
  }
  if (byte == YMODEM_SOH || byte == YMODEM_STX) {
    // The check type is fixed at the lead byte, from what was asked in the current step, because
    // it determines the block's length.
    block_.Begin(byte, ChecksumBlocks());
    blockBeganUs_ = timeUs;
    blockDeadlineUs_ = timeUs + settings_.blockTimeoutUs;
    // The sender has begun, so asking stops; Header and EndOfFile start it again.
    requestDueUs_ = LinePeer::kNever;
    return Event::kBlockBegun;
  }
  if (byte == YMODEM_EOT)
    return EndOfFile(timeUs);
  return Event::kNone;
}

void YmodemReceiver::Log(int64_t timeUs, bool intact) {
  using Kind = ReceivedBlock::Kind;
  const std::vector<uint8_t> data = block_.Data();
  const int number = block_.number();
  Kind kind = Kind::kData;
  // Number 0 is a header only in this phase. In a long file the data block after 255 also carries
  // number 0.
  if (phase_ == Phase::kWaitHeader && number == 0)
    kind = !data.empty() && data[0] != 0 ? Kind::kHeader : Kind::kEndOfBatch;
  const bool repeat = kind == Kind::kData && phase_ != Phase::kWaitHeader && number == lastNumber_;
  blocks_.push_back({kind, number, static_cast<int>(data.size()), timeUs, intact, repeat, data});
}

Event YmodemReceiver::BlockDone(int64_t timeUs) {
  const bool intact = block_.Check() == BlockAssembler::Verdict::kGood;
  // Logged before it is judged, so damaged and repeated blocks appear in the log too.
  Log(timeUs, intact);
  if (!intact) {
    // Streaming has no resend, so a bad block ends the batch; classic mode asks for it again with
    // NAK.
    if (!settings_.plainYmodem)
      return CancelOurselves(timeUs);
    Answer(timeUs, YMODEM_NAK);
    return Event::kNone;
  }
  uint8_t number = block_.number();
  bool inFile = phase_ == Phase::kData || phase_ == Phase::kWaitData;
  if (phase_ == Phase::kWaitHeader && number == 0)
    return Header(timeUs, block_.Data());
  // A repeat of the last block is not stored again. Classic mode acknowledges it once more, since
  // the sender may have missed the first ACK.
  if (phase_ != Phase::kWaitHeader && number == lastNumber_) {
    if (settings_.plainYmodem)
      Answer(timeUs, YMODEM_ACK);
    return Event::kNone;
  }
  // The cast wraps the number: after 255 comes 0. A gap, such as 7 after 5, falls through to the
  // cancel.
  if (inFile && number == static_cast<uint8_t>(lastNumber_ + 1))
    return DataBlock(timeUs, block_.Data());
  return CancelOurselves(timeUs);
}

Event YmodemReceiver::Header(int64_t timeUs, const std::vector<uint8_t>& data) {
  BatchHeader header = ParseBatchHeader(data);
  // Takes effect only after a file has been received; an empty batch still ends normally.
  if (header.name.empty() && !files_.empty() && settings_.Has(Fault::kRefuseBatchEnd))
    return CancelOurselves(timeUs);
  if (header.name.empty()) {
    if (settings_.plainYmodem)
      Answer(timeUs, YMODEM_ACK);
    phase_ = Phase::kIdle;
    // Only a batch with at least one file counts as complete, which is what leads the adapter into
    // its restart.
    return files_.empty() ? Event::kEmptyBatch : Event::kBatchComplete;
  }
  files_.push_back({header, data, {}, false});
  // Makes 1 the first data number expected and lets a resent header pass as a repeat.
  lastNumber_ = 0;
  phase_ = Phase::kWaitData;
  if (settings_.plainYmodem)
    Answer(timeUs, YMODEM_ACK);
  ScheduleRequest(timeUs + settings_.protocolDelayUs);
  return Event::kNone;
}

Event YmodemReceiver::DataBlock(int64_t timeUs, const std::vector<uint8_t>& data) {
  ReceivedFile& file = files_.back();
  size_t take = data.size();
  if (file.header.length) {
    // Cuts the padding of the last block: with length 1500 and blocks of 1024, the first adds 1024
    // bytes and the second 476. Without a length the padding stays in the file.
    int64_t room = std::max<int64_t>(0, *file.header.length - int64_t(file.data.size()));
    take = std::min<size_t>(take, static_cast<size_t>(room));
  }
  file.data.insert(file.data.end(), data.begin(), data.begin() + take);
  // Runs from the lead byte of the first block, while lastBlockUs holds the completion of the
  // newest one.
  if (file.firstBlockUs < 0)
    file.firstBlockUs = blockBeganUs_;
  file.lastBlockUs = timeUs;
  lastNumber_ = block_.number();
  phase_ = Phase::kData;
  ++dataBlocks_;
  if (settings_.plainYmodem)
    Answer(timeUs, YMODEM_ACK);
  // The count runs across all files of the batch and skips repeats, so the fault strikes once per
  // batch.
  if (dataBlocks_ != settings_.faultBlock)
    return Event::kNone;
  if (settings_.Has(Fault::kCanAfterBlock))
    return CancelOurselves(timeUs);
  if (settings_.Has(Fault::kNakAfterBlock))
    Answer(timeUs, YMODEM_NAK);
  if (settings_.Has(Fault::kStrayAfterBlock))
    Answer(timeUs, '?');
  return Event::kNone;
}

Event YmodemReceiver::EndOfFile(int64_t timeUs) {
  endOfFileTimesUs_.push_back(timeUs);
  bool fileOpen = phase_ == Phase::kData || phase_ == Phase::kWaitData;
  // An EOT after the file has closed is a resend: it is acknowledged again and the end time of the
  // first one is kept.
  bool repeated = phase_ == Phase::kWaitHeader && !files_.empty();
  // Past this check files_ is never empty, because the two data phases are entered only after
  // Header has added a file.
  if ((!fileOpen && !repeated) || settings_.Has(Fault::kNeverAnswersEot))
    return Event::kNone;
  // A block whose lead was lost leaves nothing behind in YMODEM-g, and its
  // number may read as an EOT: a file shorter than its header said is refused
  // rather than flashed.
  const ReceivedFile& file = files_.back();
  if (fileOpen && file.header.length && int64_t(file.data.size()) < *file.header.length)
    return CancelOurselves(timeUs);
  if (!files_.back().ended)
    files_.back().endUs = timeUs;
  files_.back().ended = true;
  phase_ = Phase::kWaitHeader;
  Answer(timeUs, YMODEM_ACK);
  ScheduleRequest(timeUs + settings_.protocolDelayUs);
  return Event::kNone;
}

// Sends both CANs and goes idle at once, so whatever the sender still streams is ignored.
Event YmodemReceiver::CancelOurselves(int64_t timeUs) {
  Answer(timeUs, YMODEM_CAN);
  Answer(timeUs, YMODEM_CAN);
  phase_ = Phase::kIdle;
  return Event::kCancelledByReceiver;
}

void YmodemReceiver::Answer(int64_t timeUs, uint8_t byte) {
  transmit_(timeUs + settings_.protocolDelayUs, byte);
}

void YmodemReceiver::ScheduleRequest(int64_t timeUs) {
  // With this fault nothing is asked, yet a block sent without a request is still received.
  requestDueUs_ = settings_.Has(Fault::kNeverSendsG) ? LinePeer::kNever : timeUs;
}

Event YmodemReceiver::Request(int64_t timeUs) {
  ++requests_;
  const Step step = CurrentStep();
  if (step == kBatchStart && settings_.Has(Fault::kCancelAtStart)) {
    transmit_(timeUs, YMODEM_CAN);
    transmit_(timeUs, YMODEM_CAN);
    phase_ = Phase::kIdle;
    return Event::kCancelledByReceiver;
  }
  asked_[step] = RequestByte(step);
  // Goes out at its due time without protocolDelayUs; the callers that follow a block or EOT have
  // already added it.
  transmit_(timeUs, asked_[step]);
  return Event::kNone;
}

YmodemReceiver::Step YmodemReceiver::CurrentStep() const {
  if (phase_ == Phase::kWaitData || phase_ == Phase::kData)
    return kFileStart;
  // After the first file this is kBatchEnd even if another header follows instead of the closing
  // block.
  return files_.empty() ? kBatchStart : kBatchEnd;
}

uint8_t YmodemReceiver::RequestByte(Step step) const {
  // An explicit request byte outranks the faults, NAK outranks C, and G is left when nothing else
  // applies.
  if (settings_.requests[step] != 0)
    return settings_.requests[step];
  if (settings_.Has(Fault::kStartsWithNak))
    return YMODEM_NAK;
  if (settings_.Has(Fault::kAnswersC) || settings_.plainYmodem)
    return YMODEM_REQUEST_CRC;
  return YMODEM_REQUEST_G;
}

// The sender answers a NAK with checksum blocks for that step; the batch's
// own choice holds for its end as well.
bool YmodemReceiver::ChecksumBlocks() const {
  // Looks at the byte really sent, not at the settings, so a step without a request expects CRC.
  switch (CurrentStep()) {
    case kBatchStart:
      return asked_[kBatchStart] == YMODEM_NAK;
    case kFileStart:
      return asked_[kFileStart] == YMODEM_NAK;
    case kBatchEnd:
      return asked_[kBatchStart] == YMODEM_NAK || asked_[kBatchEnd] == YMODEM_NAK;
  }
  return false;
}
