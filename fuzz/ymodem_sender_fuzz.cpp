// Feeds the YMODEM-g sender an arbitrary receiver on the simulated line: it
// must end within its limits with a result it knows, put only well-formed
// blocks on the line in their order, never send a block the receiver has not
// asked for, and send nothing after its cancel sequence.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "crc16.h"
#include "serial.h"
#include "sim.h"
#include "temp_path.h"
#include "test_peers.h"
#include "ymodem.h"

namespace {

// Every wait of the sender counted out: three start requests of ten errors
// of ten silent seconds each, ten end-of-file answers of ten seconds, the
// writing limit of each block, the cancel; on top of the script's own time,
// over which purges can stretch.
constexpr int64_t kLimitMs = 3 * 100000 + 100000 + 8 * 60000 + 3000;

// Says which invariant broke, for the finding's report.
#define Check(holds)                                                     \
  do {                                                                   \
    if (!(holds)) {                                                      \
      std::fprintf(stderr, "broken at line %d: %s\n", __LINE__, #holds); \
      abort();                                                           \
    }                                                                    \
  } while (false)

const std::string& UpdateFile() {
  static std::string path;
  if (path.empty()) {
    path = MakeTempFile("quendrix-sender-fuzz");
    Check(!path.empty());
    std::string contents(2000, '\0');
    for (size_t i = 0; i < contents.size(); ++i)
      contents[i] = static_cast<char>(i * 37 + 11);
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(contents.data(), 1, contents.size(), file) == contents.size());
    std::fclose(file);
    std::atexit([] { unlink(UpdateFile().c_str()); });
  }
  return path;
}

struct Sent {
  uint8_t byte;
  int requestsBefore;  // requests (G or NAK) on the line before this byte
};

// The length of the block at sent[at] when it is whole and checked, by CRC or
// by checksum; 0 when it is not whole.
size_t BlockLength(const std::vector<Sent>& sent, size_t at) {
  const size_t size = sent[at].byte == YMODEM_STX ? YMODEM_LARGE_BLOCK : YMODEM_SMALL_BLOCK;
  if (at + YMODEM_BLOCK_HEAD + size + 1 > sent.size())
    return 0;
  Check(static_cast<uint8_t>(sent[at + 1].byte + sent[at + 2].byte) == 0xFF);
  std::vector<uint8_t> data;
  for (size_t i = 0; i < size; ++i)
    data.push_back(sent[at + YMODEM_BLOCK_HEAD + i].byte);
  const size_t check = at + YMODEM_BLOCK_HEAD + size;
  const uint16_t crc = model::Crc16Xmodem(data.data(), size);
  if (check + 2 <= sent.size() && sent[check].byte == (crc >> 8) &&
      sent[check + 1].byte == (crc & 0xFF))
    return YMODEM_BLOCK_HEAD + size + 2;
  Check(sent[check].byte == model::Checksum8(data.data(), size));
  return YMODEM_BLOCK_HEAD + size + 1;
}

// Walks what the host sent: whole checked blocks in their order, each step's
// first block only once the receiver has asked for as many steps, and nothing
// after the cancel sequence.
void CheckTheLine() {
  std::vector<Sent> sent;
  int requests = 0;
  for (const sim::LineByte& b : sim::LineLog()) {
    if (b.fromHost)
      sent.push_back({b.byte, requests});
    else if (b.byte == YMODEM_REQUEST_G || b.byte == YMODEM_NAK)
      ++requests;
  }
  enum Step { kBatchStart, kFileStart, kData, kEndOfFile, kDone };
  Step step = kBatchStart;
  int lastNumber = 0;
  for (size_t at = 0; at < sent.size();) {
    const uint8_t lead = sent[at].byte;
    if (lead == YMODEM_CAN) {
      for (int k = 0; k < 2 * YMODEM_CANCEL_RUN; ++k, ++at)
        Check(at < sent.size() &&
              sent[at].byte == (k < YMODEM_CANCEL_RUN ? YMODEM_CAN : YMODEM_BS));
      Check(at == sent.size());
      return;
    }
    if (lead == YMODEM_EOT) {
      Check(step == kData || step == kEndOfFile);
      step = kEndOfFile;
      ++at;
      continue;
    }
    Check(lead == YMODEM_SOH || lead == YMODEM_STX);
    const size_t length = BlockLength(sent, at);
    if (length == 0)
      return;  // the line ended in the middle of a block
    const int number = sent[at + 1].byte;
    switch (step) {
      case kBatchStart:
        Check(number == 0 && sent[at].requestsBefore >= 1);
        step = kFileStart;
        break;
      case kFileStart:
        Check(number == 1 && sent[at].requestsBefore >= 2);
        step = kData;
        break;
      case kData:
        Check(number == lastNumber || number == static_cast<uint8_t>(lastNumber + 1));
        break;
      case kEndOfFile:
        Check(number == 0 && sent[at].requestsBefore >= 3);
        step = kDone;
        break;
      case kDone:
        Check(false);
    }
    lastNumber = number;
    at += length;
  }
}

}  // namespace

// The first byte chooses line timing; the rest is the receiver's script.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const std::string& file = UpdateFile();
  const std::vector<TimedByte> script = ReadScript(data + 1, size - 1);
  ScriptPeer receiver(script);
  sim::Reset();
  sim::SetLineTiming((data[0] & 1) != 0);
  sim::AttachPeer(&receiver);
  const int64_t scriptMs = script.empty() ? 0 : script.back().timeUs / 1000;
  sim::SetTimeLimit(scriptMs + kLimitMs, [] { abort(); });
  PORT* port = PortOpenGreenleaf(COM2, 19200, 'N', 8, 1);
  Check(port->status >= 0);
  const int16_t result = NewYmodemSendWithOptions(port, file.c_str(), nullptr, nullptr,
                                                  int{YMODEM_OPTION_STREAMING}, 0);
  Check(result == 1 || (result <= XFER_CANCELLED_BY_RECEIVER && result >= XFER_LINE_FAILURE));
  port->Close(port);
  CheckTheLine();
  return 0;
}
