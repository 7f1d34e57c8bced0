// Pauses advance the virtual clock; nothing sleeps for real.
#include "timing.h"

#include "world.h"

void Delay(int32_t ms) {
  if (ms > 0)
    sim::AdvanceTo(sim::TheWorld().nowNs + static_cast<int64_t>(ms) * 1000000);
}

int64_t ClockMs() {
  return sim::TheWorld().nowNs / 1000000;
}
