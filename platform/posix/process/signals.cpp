#include "signals.h"

#include <csignal>

#include "continued.h"
#include "end_note.h"
#include "exit_guard.h"
#include "report_end.h"

namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

BreakHook volatile breakHook = nullptr;
volatile sig_atomic_t transferRunning = 0;
volatile sig_atomic_t dialogueWatched = 0;
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t continuations = 0;
bool installed = false;
void (*volatile releaseTerminal)() = nullptr;
void (*volatile resumeTerminal)() = nullptr;

void ReleaseTerminal() {
  if (auto release = releaseTerminal)
    release();
}

void ResumeTerminal() {
  if (auto resume = resumeTerminal)
    resume();
}

void Unblock(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void Default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

[[noreturn]] void EndBy(int signal) {
  ExitGuardRunAll();
  EndNoteWrite();
  ReportEndBySignal(signal, EndNoteLine());
  Default(signal);
  Unblock(signal);
  raise(signal);
  _exit(128 + signal);
}

bool Handle(int signal);

void Suspend() {
  ReleaseTerminal();
  Default(SIGTSTP);
  Unblock(SIGTSTP);
  raise(SIGTSTP);
  // Continued: take the terminal again.
  Handle(SIGTSTP);
  ResumeTerminal();
}

void OnSignal(int signal) {
  const bool updateUnderWay = breakHook != nullptr;
  switch (signal) {
    case SIGINT: {
      BreakHook hook = breakHook;
      if (hook != nullptr && hook() != 0)
        return;
      break;
    }
    case SIGTERM:
      if (transferRunning || dialogueWatched) {
        stopRequested = 1;
        return;
      }
      break;
    case SIGHUP:
      if (updateUnderWay)
        return;
      break;
    case SIGTSTP:
      if (!updateUnderWay)
        Suspend();
      return;
    case SIGCONT:
      continuations = continuations + 1;
      ResumeTerminal();
      return;
    default:
      break;
  }
  EndBy(signal);
}

bool Handle(int signal) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int other : kHandled)
    sigaddset(&action.sa_mask, other);
  action.sa_flags = 0;  // no SA_RESTART: waits see EINTR and recompute their deadline
  return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool SignalsInstall() {
  if (installed)
    return true;
  bool all = true;
  for (int signal : kHandled)
    all = Handle(signal) && all;
  all = SignalsIgnoreBrokenPipe() && all;
  installed = all;
  return all;
}

bool SignalsIgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

bool SignalsSetBreakHook(BreakHook hook) {
  if (!SignalsInstall())
    return false;
  breakHook = hook;
  return true;
}

void SignalsSetJobControl(void (*release)(), void (*resume)()) {
  releaseTerminal = release;
  resumeTerminal = resume;
}

void SignalsWatchTransfer(bool running) {
  stopRequested = 0;
  transferRunning = running ? 1 : 0;
}

void SignalsWatchDialogue(bool watching) {
  dialogueWatched = watching ? 1 : 0;
}

bool SignalsStopRequested() {
  return stopRequested != 0;
}

int32_t ProgramContinuations() {
  return static_cast<int32_t>(continuations);
}
