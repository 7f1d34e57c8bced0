#include "exit_guard.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kSlots = 8;

struct Slot {
  volatile sig_atomic_t used;
  ExitRestorer restorer;
  int context;
};

Slot slots[kSlots];
ExitInterruptHook volatile interruptHook = nullptr;
bool installed = false;

void RunAll() {
  for (int i = kSlots - 1; i >= 0; --i) {
    if (slots[i].used) {
      slots[i].used = 0;
      slots[i].restorer(slots[i].context);
    }
  }
}

void EndBySignal(int signal) {
  RunAll();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void OnSignal(int signal) {
  if (signal == SIGINT) {
    ExitInterruptHook hook = interruptHook;
    if (hook != nullptr) {
      if (hook() != 0)
        return;
      RunAll();
      _exit(0);
    }
  }
  EndBySignal(signal);
}

void Install() {
  if (installed)
    return;
  installed = true;
  std::atexit(RunAll);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = 0;  // no SA_RESTART: waits see EINTR and recompute their deadline
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int ExitGuardAdd(ExitRestorer restorer, int context) {
  Install();
  for (int i = 0; i < kSlots; ++i) {
    if (!slots[i].used) {
      slots[i].restorer = restorer;
      slots[i].context = context;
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
  RunAll();
}

void ExitGuardSetInterruptHook(ExitInterruptHook hook) {
  Install();
  interruptHook = hook;
}
