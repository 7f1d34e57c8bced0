// Feeds arbitrary command lines to the parser, with file names that lead
// into a scratch directory of every kind of file: it writes nothing, leaves
// the arguments alone, and what it accepts is a file the sender can send.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "argument_vector.h"
#include "files.h"
#include "program.h"
#include "sim.h"
#include "temp_path.h"
#include "ymodem_header.h"

namespace {

constexpr size_t kMaxArguments = 8;

void Check(bool holds) {
  if (!holds)
    abort();
}

std::string scratch;

void RemoveScratch() {
  RemoveScratchDir(scratch);
}

void MakeFile(const std::string& name, mode_t mode) {
  std::ofstream(scratch + "/" + name) << "METHOD: QUENDRIX YG\r\n";
  chmod((scratch + "/" + name).c_str(), mode);
}

// A directory with a file of each kind the access test meets.
void MakeScratch() {
  scratch = MakeScratchDir("quendrix-fuzz-args");
  Check(!scratch.empty());
  std::atexit(RemoveScratch);
  MakeFile("update.qx", 0644);
  MakeFile(".hidden.qx", 0644);
  MakeFile("readonly.qx", 0444);
  MakeFile("a:", 0644);
  MakeFile(std::string(130, 'n'), 0644);
  Check(mkdir((scratch + "/sub").c_str(), 0755) == 0);
  MakeFile("sub/inner.qx", 0644);
  Check(mkfifo((scratch + "/pipe").c_str(), 0644) == 0);
}

struct Outcome {
  int16_t result;
  ProgramOptions options;
};

Outcome Parse(const std::vector<std::string>& words) {
  ArgumentVector argv(words);
  Outcome outcome;
  std::memset(&outcome.options, 'z', sizeof outcome.options);
  outcome.result = ParseParameters(argv.Count(), argv.Words(), &outcome.options);
  Check(argv.Unchanged());
  return outcome;
}

bool Terminated(const char* text, size_t size) {
  return std::memchr(text, '\0', size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (scratch.empty())
    MakeScratch();
  // Arguments are separated by NUL. A file name is moved into the scratch
  // directory, where it stays a file name: a relative one goes below it, an
  // absolute one is put under it.
  std::vector<std::string> words = {"quendrix"};
  std::string word;
  for (size_t i = 0; i <= size && words.size() <= kMaxArguments; ++i) {
    if (i < size && data[i] != 0) {
      word += static_cast<char>(data[i]);
      continue;
    }
    if (word.empty() || word[0] != '/')
      word = scratch + "/" + word;
    else if (word.find('/', 1) != std::string::npos)
      word = scratch + word;
    words.push_back(word);
    word.clear();
  }

  sim::Reset();
  const Outcome first = Parse(words);
  const ProgramOptions& options = first.options;
  Check(first.result >= PARAM_OK && first.result <= PARAM_VERSION);
  Check(sim::Transcript().empty() && sim::ErrorOutput().empty());
  Check(Terminated(options.FileName, sizeof options.FileName));
  Check(Terminated(options.AccessCause, sizeof options.AccessCause));
  if (first.result != PARAM_BAD_PORT)
    Check(options.Port >= 1 && options.Port <= 4);
  if (first.result == PARAM_NO_FILE)
    Check(options.FileName[0] == '\0');
  if (first.result == PARAM_NO_ACCESS)
    Check(options.AccessCause[0] != '\0');
  if (first.result == PARAM_OK) {
    Check(options.AccessCause[0] == '\0');
    size_t named = 0;
    for (size_t i = 1; i < words.size(); ++i)
      named += words[i] == options.FileName ? 1 : 0;
    Check(named >= 1);
    Check(FileAccessReadWrite(options.FileName, nullptr) == 0);
    Check(YmodemFileSendable(options.FileName, nullptr) == 0);
  }

  // The same line gives the same answer.
  const Outcome second = Parse(words);
  Check(second.result == first.result);
  Check(std::strcmp(second.options.FileName, options.FileName) == 0);
  Check(std::strcmp(second.options.AccessCause, options.AccessCause) == 0);
  if (first.result != PARAM_BAD_PORT)
    Check(second.options.Port == options.Port);
  return 0;
}
