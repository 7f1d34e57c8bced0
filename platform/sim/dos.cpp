// The DOS services of a chosen world.
#include "dos.h"

#include "world.h"

namespace {

// How each world answers the multiplex functions the Windows test issues.
void Answer(sim::DosWorld world, DosRegisters* r) {
  using sim::DosWorld;
  // AX carries both the question and the answer. A function that the chosen world does not answer
  // leaves AX as it was, so the caller gets its own function number back.
  switch (r->ax) {
    case 0x160A:
      if (world == DosWorld::Windows31)
        r->ax = 0;
      break;
    case 0x1600:
      if (world == DosWorld::Windows30Enhanced)
        r->ax = 0x0003;
      break;
    case 0x4680:
      if (world == DosWorld::TaskSwitcher || world == DosWorld::Windows30Standard)
        r->ax = 0;
      break;
    case 0x4B02:
      if (world == DosWorld::TaskSwitcher)
        r->ax = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void DosMultiplex(DosRegisters* registers) {
  sim::World& w = sim::TheWorld();
  // The number is recorded before Answer runs, because Answer may overwrite AX. Recorded
  // afterwards, an answered 0x160A would appear as 0.
  w.multiplexCalls.push_back(registers->ax);
  Answer(w.dosWorld, registers);
}

int16_t DosGetBreakCheck() {
  return static_cast<int16_t>(sim::TheWorld().breakCheck);
}

void DosSetBreakCheck(int16_t state) {
  sim::TheWorld().breakCheck = state;
}

void DosSetBreakHandler(DosBreakHandler handler) {
  sim::TheWorld().breakHandler = handler;
}
