// Puts arbitrary adapter bytes, at arbitrary times, on the simulated line
// and lets the program classify an answer and probe for a waiting receiver:
// each result is one its caller knows, comes from bytes that can carry it,
// and arrives within the time limits of the call; the buffer is never
// overrun and the port closes once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modem.h"
#include "sim.h"
#include "test_peers.h"

namespace {

constexpr size_t kBufferRoom = 96;
constexpr uint8_t kGuard = 0x5A;
constexpr int64_t kAnswerLimitMs = 2500;
constexpr int64_t kProbeSilenceMs = 6 * 1000;  // six quiet seconds end the probe

void Check(bool holds) {
  if (!holds)
    abort();
}

bool Holds(const std::string& bytes, const char* text) {
  return bytes.find(text) != std::string::npos;
}

bool HoldsEither(const std::string& bytes, char upper) {
  return bytes.find(upper) != std::string::npos ||
         bytes.find(static_cast<char>(upper - 'A' + 'a')) != std::string::npos;
}

void OpenLine(ScriptPeer* adapter, bool lineTiming) {
  sim::Reset();
  sim::SetLineTiming(lineTiming);
  sim::AttachPeer(adapter);
  Check(ModemOpen(1, 2) == 1);
}

void CloseLine() {
  Check(ModemClose() == 1);
  const sim::PortState port = sim::Port();
  Check(!port.open && port.opens == 1 && port.closes == 1);
}

void ClassifyAnswer(const std::vector<TimedByte>& script, const std::string& bytes, bool lineTiming,
                    int16_t length) {
  ScriptPeer adapter(script);
  OpenLine(&adapter, lineTiming);
  char buffer[kBufferRoom];
  std::memset(buffer, kGuard, sizeof buffer);
  const int64_t startMs = sim::NowMs();
  const int16_t result = ModemResponse(buffer, length);
  Check(sim::NowMs() - startMs <= kAnswerLimitMs);
  Check(result >= MR_NONE && result <= MR_TEXT);
  if (result == MR_OK)
    Check(Holds(bytes, "OK") || Holds(bytes, "0"));
  if (result == MR_ERROR)
    Check(Holds(bytes, "ERROR") || Holds(bytes, "4"));
  if (result == MR_READY)
    Check(Holds(bytes, "READY"));
  const size_t used = static_cast<size_t>(std::max<int16_t>(length, 0));
  for (size_t i = used; i < sizeof buffer; ++i)
    Check(static_cast<uint8_t>(buffer[i]) == kGuard);
  if (result == MR_TEXT && length >= 1) {
    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', used));
    Check(end != nullptr);
    Check(std::memchr(buffer, '\r', static_cast<size_t>(end - buffer)) == nullptr);
  }
  CloseLine();
}

void ProbeReceiver(const std::vector<TimedByte>& script, const std::string& bytes,
                   bool lineTiming) {
  ScriptPeer adapter(script);
  OpenLine(&adapter, lineTiming);
  const int64_t startMs = sim::NowMs();
  const int16_t result = ModemCheckTransfer();
  const int64_t lastMs = script.empty() ? 0 : script.back().timeUs / 1000;
  // Line timing delivers each byte a little later.
  const int64_t lineMs = lineTiming ? static_cast<int64_t>(script.size()) + 1 : 0;
  Check(sim::NowMs() - startMs <= std::max<int64_t>(lastMs, 0) + lineMs + kProbeSilenceMs);
  Check(result == MR_NONE || result == MR_OK || result == MR_RECEIVER_WAITING);
  if (result == MR_RECEIVER_WAITING)
    Check(HoldsEither(bytes, 'G'));
  // OK, or any deciding character while an O is pending.
  if (result == MR_OK)
    Check(HoldsEither(bytes, 'O'));
  CloseLine();
}

}  // namespace

// The first byte chooses line timing and the buffer's length; the rest is the
// adapter's script.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const bool lineTiming = (data[0] & 0x80) != 0;
  const int16_t length = static_cast<int16_t>(data[0] & 0x7F) - 8;
  const std::vector<TimedByte> script = ReadScript(data + 1, size - 1);
  std::string bytes;
  for (const TimedByte& b : script)
    bytes += static_cast<char>(b.byte);
  ClassifyAnswer(script, bytes, lineTiming, std::min<int16_t>(length, kBufferRoom));
  ProbeReceiver(script, bytes, lineTiming);
  return 0;
}
