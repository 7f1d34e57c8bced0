// The sender's block check and block building, in bytes of data a second,
// beside the adapter model's bit-by-bit check that the sender's is tested
// against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "crc16.h"
#include "ymodem_block.h"
#include "ymodem_crc.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t count) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes)
    b = static_cast<uint8_t>(random());
  return bytes;
}

void TableCrc(benchmark::State& state) {
  const std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(YmodemCrc16(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BitByBitCrc(benchmark::State& state) {
  const std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(model::Crc16Xmodem(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Framing a block whose data are in place: range 0 the data size, range 1
// checksum mode.
void BuildBlock(benchmark::State& state) {
  const int32_t size = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t> data = RandomBytes(static_cast<size_t>(size));
  YmodemBlock block;
  std::copy(data.begin(), data.end(), block.data());
  uint8_t number = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        YmodemFrame(block, number++, size, static_cast<int16_t>(state.range(1))));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK(TableCrc)->Arg(128)->Arg(1024);
BENCHMARK(BitByBitCrc)->Arg(1024);
BENCHMARK(BuildBlock)->Args({1024, 0})->Args({128, 0})->Args({1024, 1});

}  // namespace

BENCHMARK_MAIN();
