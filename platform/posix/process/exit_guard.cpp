#include "exit_guard.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "signals.h"

namespace {

constexpr int kSlots = 8;

struct Slot {
  volatile sig_atomic_t used;
  ExitRestorer restorer;
  int context;
};

Slot slots[kSlots];
bool atExitRegistered = false;

void RunAtExit() {
  ExitGuardRunAll();
}

}  // namespace

int ExitGuardAdd(ExitRestorer restorer, int context) {
  if (!SignalsInstall())
    return -1;
  if (!atExitRegistered) {
    if (std::atexit(RunAtExit) != 0)
      return -1;
    atExitRegistered = true;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (!slots[i].used) {
      slots[i].restorer = restorer;
      slots[i].context = context;
      // A signal handler that sees the slot in use must see its fields too.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      slots[i].used = 1;
      return i;
    }
  }
  return -1;
}

void ExitGuardRemove(int slot) {
  if (slot >= 0 && slot < kSlots)
    slots[slot].used = 0;
}

void ExitGuardRunAll() {
  for (int i = kSlots - 1; i >= 0; --i) {
    if (slots[i].used) {
      slots[i].used = 0;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      slots[i].restorer(slots[i].context);
    }
  }
}
