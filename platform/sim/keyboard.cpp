// Scripted keys on the virtual clock.
#include "keyboard.h"

#include "world.h"

int16_t KeyHit() {
  sim::World& w = sim::TheWorld();
  sim::AdvanceTo(w.nowNs);
  return !w.keys.empty() && w.keys.front().atNs <= w.nowNs;
}

int16_t KeysWaiting() {
  sim::World& w = sim::TheWorld();
  sim::AdvanceTo(w.nowNs);
  int16_t waiting = 0;
  for (const sim::Key& key : w.keys) {
    if (key.atNs > w.nowNs || waiting == INT16_MAX)
      break;
    ++waiting;
  }
  return waiting;
}

int16_t GetKey() {
  sim::World& w = sim::TheWorld();
  // Past the script the input has ended, which reads as Enter.
  if (w.keys.empty())
    return KEY_ENTER;
  sim::AdvanceTo(w.keys.front().atNs);
  int code = w.keys.front().code;
  w.keys.pop_front();
  ++w.keysRead;
  return static_cast<int16_t>(code);
}
