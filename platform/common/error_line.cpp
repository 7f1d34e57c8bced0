#include "error_line.h"

#include <cstring>

#include "console.h"

namespace {

// The shared modules were written for quendrix and label their lines so.
constexpr char kSharedLabel[] = "quendrix: ";
constexpr size_t kSharedLabelSize = sizeof kSharedLabel - 1;

std::string programLabel = kSharedLabel;
ConsoleErrorListener listener = nullptr;

bool Labelled(const char* text, size_t size) {
  return size >= kSharedLabelSize && std::memcmp(text, kSharedLabel, kSharedLabelSize) == 0;
}

}  // namespace

void ConsoleSetProgramName(const char* name) {
  programLabel = std::string(name) + ": ";
}

void ConsoleListenErrors(ConsoleErrorListener heard) {
  listener = heard;
}

std::string NoticeLine(const char* text, size_t size) {
  if (!Labelled(text, size))
    return std::string(text, size);
  return programLabel + std::string(text + kSharedLabelSize, size - kSharedLabelSize);
}

std::string ErrorLine(const char* text, size_t size) {
  if (listener != nullptr) {
    const size_t start = Labelled(text, size) ? kSharedLabelSize : 0;
    size_t end = size;
    while (end > start && text[end - 1] == '\n')
      --end;
    listener(std::string(text + start, end - start).c_str());
  }
  return NoticeLine(text, size);
}
