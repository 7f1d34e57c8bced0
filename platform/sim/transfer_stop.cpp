// Termination requests on the virtual clock, for the sender.
#include "transfer_stop.h"

#include "world.h"

void TransferStopWatch(bool running) {
  sim::World& w = sim::TheWorld();
  w.transferRunning = running;
  w.stopRequested = false;
}

void DialogueStopWatch(bool watching) {
  sim::TheWorld().dialogueWatched = watching;
}

bool TransferStopRequested() {
  sim::World& w = sim::TheWorld();
  sim::AdvanceTo(w.nowNs);
  return w.stopRequested;
}
