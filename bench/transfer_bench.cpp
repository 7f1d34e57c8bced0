// The sender's cost per file size on the simulated line at 19200 baud: the
// heap it holds at its peak (which must not grow with the file), its own
// processing speed, and the line time the transfer takes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench_support.h"
#include "serial.h"
#include "sim.h"
#include "ymodem.h"
#include "ymodem_bytes.h"

namespace {

std::atomic<int64_t> liveHeap{0};
std::atomic<int64_t> peakHeap{0};

void Track(void* block, int sign) {
  if (block == nullptr)
    return;
  int64_t now = liveHeap += sign * static_cast<int64_t>(malloc_usable_size(block));
  int64_t peak = peakHeap.load();
  while (now > peak && !peakHeap.compare_exchange_weak(peak, now)) {
  }
}

// A receiver that keeps nothing: it asks for the batch, counts blocks and
// answers the end of the file, so that the only memory that could grow with
// the file is the sender's.
class CountingReceiver : public LinePeer {
 public:
  void Input(int64_t timeUs, uint8_t byte) override {
    if (left_ == 0) {
      if (byte == YMODEM_EOT) {
        Emit(timeUs, YMODEM_ACK);
        Emit(timeUs, YMODEM_REQUEST_G);
        return;
      }
      // The rest of the block after its lead byte.
      left_ = (byte == YMODEM_STX ? YMODEM_LARGE_BLOCK : YMODEM_SMALL_BLOCK) + YMODEM_BLOCK_HEAD -
              1 + YMODEM_CRC_SIZE;
      return;
    }
    if (--left_ == 0 && blocks_++ == 0)
      Emit(timeUs, YMODEM_REQUEST_G);
  }
  void AdvanceTo(int64_t) override {}
  int64_t NextTimerUs() const override { return kNever; }
  void Start() { Emit(0, YMODEM_REQUEST_G); }

 private:
  int left_ = 0;
  int blocks_ = 0;
};

void NoProgress(XferRecord*) {}

std::string FixtureOf(const std::string& dir, int64_t size) {
  std::string path = dir + "/" + std::to_string(size) + ".qx";
  FILE* file = std::fopen(path.c_str(), "wb");
  for (int64_t i = 0; i < size; ++i)
    std::fputc(static_cast<int>((i * 131) & 0xFF), file);
  std::fclose(file);
  return path;
}

void Transfer(benchmark::State& state) {
  const int64_t size = state.range(0);
  const std::string dir = MakeScratchDir("quendrix-bench");
  if (dir.empty()) {
    state.SkipWithError("no scratch directory");
    return;
  }
  const std::string path = FixtureOf(dir, size);
  int64_t heap = 0;
  double lineSeconds = 0;
  for (auto _ : state) {
    sim::Reset();
    sim::SetLineTiming(true);
    sim::SetLineLog(false);
    CountingReceiver receiver;
    receiver.Start();
    sim::AttachPeer(&receiver);
    PORT* port = PortOpenGreenleaf(COM2, 19200, 'N', 8, 1);
    const int64_t before = liveHeap.load();
    peakHeap = before;
    int16_t sent = NewYmodemSendWithOptions(port, path.c_str(), nullptr, NoProgress,
                                            static_cast<int>(YMODEM_OPTION_STREAMING), 0);
    heap = peakHeap.load() - before;
    lineSeconds = static_cast<double>(sim::NowUs()) / 1e6;
    port->Close(port);
    if (sent != 1)
      state.SkipWithError("the transfer failed");
  }
  RemoveScratchDir(dir);
  state.counters["peak_heap_bytes"] = static_cast<double>(heap);
  state.counters["line_seconds"] = lineSeconds;
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(Transfer)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr)
    throw std::bad_alloc();
  Track(block, 1);
  return block;
}

void operator delete(void* block) noexcept {
  Track(block, -1);
  std::free(block);
}

void operator delete(void* block, size_t) noexcept {
  Track(block, -1);
  std::free(block);
}

BENCHMARK_MAIN();
