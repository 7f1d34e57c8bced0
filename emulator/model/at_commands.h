// Carries out the commands of one AT line and says what the adapter answers.
#ifndef QUENDRIX_EMULATOR_AT_COMMANDS_H
#define QUENDRIX_EMULATOR_AT_COMMANDS_H

#include <string>
#include <vector>

#include "adapter_settings.h"

struct AtState {
  bool echo = true;
  bool verbose = true;
  bool rejectAll = false;  // the image was refused: every command fails
  std::string password;
};

enum class AtResult { kNone, kOk, kError, kReady };

struct AtAnswer {
  std::vector<std::string> lines;  // information lines before the result
  AtResult result = AtResult::kNone;
  bool startDownload = false;
  bool unanswered = false;  // a fault keeps the adapter from answering the line
};

// commands: what followed the AT prefix on the line.
AtAnswer RunAtCommands(const std::string& commands, AtState& state,
                       const AdapterSettings& settings);

// The bytes of an answer as the adapter frames them in its current result mode.
std::string FrameAnswer(const AtAnswer& answer, bool verbose);

#endif
