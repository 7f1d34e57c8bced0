// Feeds the adapter model's YMODEM receiver arbitrary sender bytes: raw
// bytes, whole blocks (sound or damaged), block 0 with any name and length,
// EOT, CAN and pauses that let its timers run. Its events must agree with
// what it holds, it stays silent once the batch has ended, its timers always
// move on, and no file grows beyond the length its header announced.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "line_peer.h"
#include "ymodem_blocks.h"
#include "ymodem_bytes.h"
#include "ymodem_receiver.h"

namespace {

using Event = YmodemReceiver::Event;

constexpr int64_t kByteUs = 521;  // 10 bits at 19200 baud
constexpr int64_t kPauseStepUs = 100000;

void Check(bool holds) {
  if (!holds)
    abort();
}

// Reads the input front to back; zeros once it runs dry.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  Bytes Take(size_t count) {
    Bytes taken;
    while (taken.size() < count && !empty())
      taken.push_back(Byte());
    return taken;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool Ends(Event event) {
  return event == Event::kBatchComplete || event == Event::kEmptyBatch ||
         event == Event::kCancelledBySender || event == Event::kCancelledByReceiver;
}

class Run {
 public:
  explicit Run(const AdapterSettings& settings)
      : receiver_(settings, [this](int64_t timeUs, uint8_t) {
          Check(!ended_);
          Check(timeUs >= lastAnswerUs_ && timeUs >= nowUs_);
          lastAnswerUs_ = timeUs;
        }) {
    receiver_.Start(0);
  }

  // Runs every timer due up to timeUs, then delivers the byte there.
  void Send(int64_t timeUs, uint8_t byte) {
    RunTimers(timeUs);
    nowUs_ = timeUs;
    cans_ += byte == YMODEM_CAN ? 1 : 0;
    const Event event = receiver_.Input(timeUs, byte);
    if (event == Event::kBlockBegun)
      Check(byte == YMODEM_SOH || byte == YMODEM_STX);
    Note(event);
  }

  void RunTimers(int64_t untilUs) {
    while (receiver_.NextTimerUs() <= untilUs) {
      const int64_t due = receiver_.NextTimerUs();
      nowUs_ = due;
      Note(receiver_.Fire(due));
      Check(receiver_.NextTimerUs() > due);
    }
  }

  void CheckFiles() const {
    const std::vector<ReceivedFile>& files = receiver_.files();
    for (size_t i = 0; i < files.size(); ++i) {
      const ReceivedFile& file = files[i];
      Check(!file.header.name.empty());
      Check(file.rawHeader.size() == 128 || file.rawHeader.size() == 1024);
      if (file.header.length)
        Check(file.data.size() <= static_cast<uint64_t>(*file.header.length));
      // Only the last file can still be open.
      if (i + 1 < files.size())
        Check(file.ended);
    }
  }

 private:
  void Note(Event event) {
    if (ended_) {
      Check(event == Event::kNone);
      return;
    }
    if (!Ends(event))
      return;
    const std::vector<ReceivedFile>& files = receiver_.files();
    if (event == Event::kEmptyBatch)
      Check(files.empty());
    if (event == Event::kBatchComplete) {
      Check(!files.empty());
      for (const ReceivedFile& file : files)
        Check(file.ended);
    }
    if (event == Event::kCancelledBySender)
      Check(cans_ >= 2);
    ended_ = true;
    Check(receiver_.NextTimerUs() == LinePeer::kNever);
  }

  YmodemReceiver receiver_;
  bool ended_ = false;
  int64_t nowUs_ = 0;
  int64_t lastAnswerUs_ = 0;
  int cans_ = 0;
};

// Block 0 with a name and a length from the input; the length is either a
// small number or the input's own text.
Bytes HeaderBlock(Reader& in, uint8_t op, bool checksum) {
  const std::string name = [&] {
    Bytes raw = in.Take(in.Byte() % 24);
    return std::string(raw.begin(), raw.end());
  }();
  Bytes data;
  if ((op & 0x20) != 0) {
    data.assign(name.begin(), name.end());
    data.push_back(0);
    Bytes fields = in.Take(in.Byte() % 40);
    data.insert(data.end(), fields.begin(), fields.end());
  } else {
    const size_t high = in.Byte();
    const size_t length = high << 4 | in.Byte();
    data = HeaderData(name, length, 0);
  }
  data.resize(std::min<size_t>(data.size(), 128));
  return Block(0, data, 128, checksum);
}

// A block whose number, data and soundness come from the input.
Bytes AnyBlock(Reader& in, uint8_t op, bool checksum) {
  const uint8_t number = in.Byte();
  const size_t size = (op & 0x10) != 0 ? 1024 : 128;
  Bytes block = Block(number, in.Take(in.Byte()), size, checksum != ((op & 0x80) != 0));
  if ((op & 0x20) != 0)
    block[2] = static_cast<uint8_t>(block[2] ^ 0x01);
  if ((op & 0x40) != 0)
    block.back() = static_cast<uint8_t>(block.back() ^ 0x80);
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t choice = in.Byte();
  AdapterSettings settings;
  settings.plainYmodem = (choice & 0x01) != 0;
  const bool checksum = (choice & 0x02) != 0;
  if (checksum)
    settings.faults.insert(Fault::kStartsWithNak);
  Run run(settings);
  int64_t atUs = 0;
  auto send = [&](const Bytes& bytes) {
    for (uint8_t byte : bytes) {
      atUs += kByteUs;
      run.Send(atUs, byte);
    }
  };
  while (!in.empty()) {
    const uint8_t op = in.Byte();
    switch (op % 6) {
      case 0:
        send({in.Byte()});
        break;
      case 1:
        send(AnyBlock(in, op, checksum));
        break;
      case 2:
        send(HeaderBlock(in, op, checksum));
        break;
      case 3:
        send({YMODEM_EOT});
        break;
      case 4:
        send({YMODEM_CAN});
        break;
      default:
        atUs += in.Byte() * kPauseStepUs;
        run.RunTimers(atUs);
        break;
    }
    run.CheckFiles();
  }
  // A minute of silence, through its requests and its block timeout.
  run.RunTimers(atUs + 60 * 1000000LL);
  run.CheckFiles();
  return 0;
}
