#include "end_note.h"

#include <cstring>
#include <unistd.h>

#include "console.h"
#include "fd_io.h"

namespace {

const char* volatile note = nullptr;
bool (*volatile inMiddleOfLine)() = nullptr;

}  // namespace

void ConsoleSetEndNote(const char* line) {
  note = line;
}

void EndNoteSetLineQuery(bool (*query)()) {
  inMiddleOfLine = query;
}

void EndNoteWrite() {
  auto query = inMiddleOfLine;
  if (query != nullptr && query())
    WriteFully(STDOUT_FILENO, "\n", 1);
  const char* line = note;
  if (line == nullptr)
    return;
  WriteFully(STDERR_FILENO, line, std::strlen(line));
  WriteFully(STDERR_FILENO, "\n", 1);
}

const char* EndNoteLine() {
  return note;
}
