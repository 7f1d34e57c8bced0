// Drives a TerminalAdapter on a virtual clock and reads what it answers.
#ifndef QUENDRIX_TESTS_ADAPTER_DRIVER_H
#define QUENDRIX_TESTS_ADAPTER_DRIVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "terminal_adapter.h"

class AdapterDriver {
 public:
  explicit AdapterDriver(AdapterSettings settings = {}) : adapter(std::move(settings)) {}

  // The bytes arrive one after the other at timeUs, as a fast line delivers them.
  void Send(int64_t timeUs, const std::string& bytes) {
    for (char c : bytes)
      adapter.Input(timeUs, static_cast<uint8_t>(c));
  }
  void Send(int64_t timeUs, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes)
      adapter.Input(timeUs, b);
  }
  // Everything the adapter has sent up to and including timeUs.
  std::vector<TimedByte> TakeTimed(int64_t timeUs) {
    adapter.AdvanceTo(timeUs);
    std::vector<TimedByte> taken;
    auto& output = adapter.Output();
    while (!output.empty() && output.front().timeUs <= timeUs) {
      taken.push_back(output.front());
      output.pop_front();
    }
    return taken;
  }
  std::string Take(int64_t timeUs) {
    std::string text;
    for (const TimedByte& b : TakeTimed(timeUs))
      text += static_cast<char>(b.byte);
    return text;
  }

  TerminalAdapter adapter;
};

#endif
