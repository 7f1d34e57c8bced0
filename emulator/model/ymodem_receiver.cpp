#include "ymodem_receiver.h"

#include <algorithm>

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
  files_.clear();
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
  if (blockDeadlineUs_ <= timeUs) {
    blockDeadlineUs_ = LinePeer::kNever;
    block_.Abandon();
    if (block_.HoldsCancel()) {
      phase_ = Phase::kIdle;
      return Event::kCancelledBySender;
    }
    return CancelOurselves(timeUs);
  }
  if (requestDueUs_ <= timeUs) {
    Request(requestDueUs_);
    requestDueUs_ += settings_.requestIntervalUs;
  }
  return Event::kNone;
}

Event YmodemReceiver::Input(int64_t timeUs, uint8_t byte) {
  if (phase_ == Phase::kIdle)
    return Event::kNone;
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
  bool can = byte == kCan;
  bool secondCan = can && lastWasCan_;
  lastWasCan_ = can && !secondCan;
  if (secondCan) {
    phase_ = Phase::kIdle;
    return Event::kCancelledBySender;
  }
  if (byte == kSoh || byte == kStx) {
    block_.Begin(byte, settings_.Has(Fault::kStartsWithNak));
    blockBeganUs_ = timeUs;
    blockDeadlineUs_ = timeUs + settings_.blockTimeoutUs;
    requestDueUs_ = LinePeer::kNever;
    return Event::kBlockBegun;
  }
  if (byte == kEot)
    return EndOfFile(timeUs);
  return Event::kNone;
}

Event YmodemReceiver::BlockDone(int64_t timeUs) {
  if (block_.Check() != BlockAssembler::Verdict::kGood) {
    if (!settings_.plainYmodem)
      return CancelOurselves(timeUs);
    Answer(timeUs, kNak);
    return Event::kNone;
  }
  uint8_t number = block_.number();
  bool inFile = phase_ == Phase::kData || phase_ == Phase::kWaitData;
  if (phase_ == Phase::kWaitHeader && number == 0)
    return Header(timeUs, block_.Data());
  if (phase_ != Phase::kWaitHeader && number == lastNumber_) {
    if (settings_.plainYmodem)
      Answer(timeUs, kAck);
    return Event::kNone;
  }
  if (inFile && number == static_cast<uint8_t>(lastNumber_ + 1))
    return DataBlock(timeUs, block_.Data());
  return CancelOurselves(timeUs);
}

Event YmodemReceiver::Header(int64_t timeUs, const std::vector<uint8_t>& data) {
  BatchHeader header = ParseBatchHeader(data);
  if (header.name.empty()) {
    if (settings_.plainYmodem)
      Answer(timeUs, kAck);
    phase_ = Phase::kIdle;
    return files_.empty() ? Event::kEmptyBatch : Event::kBatchComplete;
  }
  files_.push_back({header, data, {}, false});
  lastNumber_ = 0;
  phase_ = Phase::kWaitData;
  if (settings_.plainYmodem)
    Answer(timeUs, kAck);
  ScheduleRequest(timeUs + settings_.protocolDelayUs);
  return Event::kNone;
}

Event YmodemReceiver::DataBlock(int64_t timeUs, const std::vector<uint8_t>& data) {
  ReceivedFile& file = files_.back();
  size_t take = data.size();
  if (file.header.length) {
    int64_t room = std::max<int64_t>(0, *file.header.length - int64_t(file.data.size()));
    take = std::min<size_t>(take, static_cast<size_t>(room));
  }
  file.data.insert(file.data.end(), data.begin(), data.begin() + take);
  if (file.firstBlockUs < 0)
    file.firstBlockUs = blockBeganUs_;
  file.lastBlockUs = timeUs;
  lastNumber_ = block_.number();
  phase_ = Phase::kData;
  ++dataBlocks_;
  if (settings_.plainYmodem)
    Answer(timeUs, kAck);
  if (dataBlocks_ != settings_.faultBlock)
    return Event::kNone;
  if (settings_.Has(Fault::kCanAfterBlock))
    return CancelOurselves(timeUs);
  if (settings_.Has(Fault::kNakAfterBlock))
    Answer(timeUs, kNak);
  if (settings_.Has(Fault::kStrayAfterBlock))
    Answer(timeUs, '?');
  return Event::kNone;
}

Event YmodemReceiver::EndOfFile(int64_t timeUs) {
  bool fileOpen = phase_ == Phase::kData || phase_ == Phase::kWaitData;
  bool repeated = phase_ == Phase::kWaitHeader && !files_.empty();
  if ((!fileOpen && !repeated) || settings_.Has(Fault::kNeverAnswersEot))
    return Event::kNone;
  if (!files_.back().ended)
    files_.back().endUs = timeUs;
  files_.back().ended = true;
  phase_ = Phase::kWaitHeader;
  Answer(timeUs, kAck);
  ScheduleRequest(timeUs + settings_.protocolDelayUs);
  return Event::kNone;
}

Event YmodemReceiver::CancelOurselves(int64_t timeUs) {
  Answer(timeUs, kCan);
  Answer(timeUs, kCan);
  phase_ = Phase::kIdle;
  return Event::kCancelledByReceiver;
}

void YmodemReceiver::Answer(int64_t timeUs, uint8_t byte) {
  transmit_(timeUs + settings_.protocolDelayUs, byte);
}

void YmodemReceiver::ScheduleRequest(int64_t timeUs) {
  requestDueUs_ = settings_.Has(Fault::kNeverSendsG) ? LinePeer::kNever : timeUs;
}

void YmodemReceiver::Request(int64_t timeUs) {
  transmit_(timeUs, RequestByte());
}

uint8_t YmodemReceiver::RequestByte() const {
  if (settings_.Has(Fault::kStartsWithNak))
    return kNak;
  if (settings_.Has(Fault::kAnswersC) || settings_.plainYmodem)
    return kRequestCrc;
  return kRequestG;
}
