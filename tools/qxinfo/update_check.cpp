#include "update_check.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "download.h"
#include "files.h"
#include "header_cause.h"
#include "inert_text.h"
#include "main.h"
#include "modem.h"
#include "parmfile.h"
#include "ymodem.h"

namespace {

enum { TEXT_SIZE = 80, HEADER_ENTRIES = 5 };

std::string Inert(const std::string& text) {
  std::vector<char> shown(text.size() + 1);
  return InertText(text.c_str(), shown.data(), shown.size());
}

// The header as Download reads it: the program's keyword table, each entry
// into a buffer of its own, empty when the header lacks it.
struct Header {
  char values[HEADER_ENTRIES][TEXT_SIZE] = {};
  int16_t result = PARM_RESULT_READ;
  const char* method() const { return values[0]; }
  const char* product() const { return values[1]; }
  const char* version() const { return values[4]; }
};

void ReadHeader(const char* fileName, Header* header) {
  ParmTable table = ParmUpdateFileTemplate;
  for (int i = 0; i < HEADER_ENTRIES; ++i)
    table.entries[i].destination = header->values[i];
  header->result = ParmFileRetrieve(fileName, &table);
}

// The command line quendrix would see: FILE as its only argument.
int16_t ParseAsQuendrix(const char* fileName, ProgramOptions* options) {
  std::string program = "quendrix";
  std::string argument = fileName;
  char* argv[] = {program.data(), argument.data(), nullptr};
  return ParseParameters(2, argv, options);
}

std::string AccessRefusal(int16_t parsed, const ProgramOptions& options, const char* fileName) {
  switch (parsed) {
    case PARAM_OK:
      return "";
    case PARAM_NO_ACCESS:
      return std::string("File is inaccessible: ") + options.AccessCause;
    default: {
      // A further slash makes a path of it, as it does of any name.
      const std::string path =
          fileName[0] == '/' ? std::string("/.") + fileName : std::string("./") + fileName;
      return std::string(fileName) + " reads as an option; name the file " + path;
    }
  }
}

std::string HeaderRefusal(const Header& header) {
  if (header.result == PARM_RESULT_READ && MethodSupported(header.method()))
    return "";
  char cause[256];
  HeaderCause(header.result, header.method(), cause, sizeof cause);
  if (header.result == PARM_RESULT_READ)
    return std::string("Incompatible Quendrix protocol method: ") + cause;
  if (header.result == PARM_RESULT_CANNOT_OPEN)
    return std::string("File is inaccessible: ") + cause;
  if (header.result == PARM_RESULT_UNKNOWN_KEYWORD)
    return std::string("File contains an unrecognized parameter: ") + cause;
  return "Parameter " + std::to_string(header.result) + " is invalid: " + cause;
}

std::string LineTime(int64_t length) {
  const int64_t characters = YmodemBatchLineBytes(length);
  const double seconds = static_cast<double>(characters) * MODEM_CHARACTER_BITS / MODEM_BAUD;
  const int64_t whole = std::max<int64_t>(1, std::llround(seconds));
  std::string time = whole < 60
                         ? std::to_string(whole) + " s"
                         : std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return "about " + time + " at " + std::to_string(MODEM_BAUD) + " baud (" +
         std::to_string(characters) + " characters on the line)";
}

void Field(const char* label, const std::string& value) {
  std::printf("  %-9s %s\n", label, value.empty() ? "(none)" : Inert(value).c_str());
}

}  // namespace

int CheckUpdateFile(const char* fileName) {
  ProgramOptions options;
  const int16_t parsed = ParseAsQuendrix(fileName, &options);
  Header header;
  ReadHeader(fileName, &header);
  FileFacts facts{};
  const bool found = FileFind(fileName, &facts) != 0;

  std::printf("%s\n", Inert(fileName).c_str());
  if (header.result != PARM_RESULT_CANNOT_OPEN) {
    Field("product", header.product());
    Field("version", header.version());
    Field("method", header.method());
  }
  if (found) {
    Field("size", std::to_string(facts.length) + " bytes");
    Field("transfer", LineTime(facts.length));
  }

  // quendrix tests access first; a file it cannot open says so once.
  std::vector<std::string> refusals;
  const std::string access = AccessRefusal(parsed, options, fileName);
  if (!access.empty())
    refusals.push_back(access);
  if (access.empty() || header.result != PARM_RESULT_CANNOT_OPEN) {
    const std::string content = HeaderRefusal(header);
    if (!content.empty())
      refusals.push_back(content);
  }
  if (refusals.empty()) {
    std::printf(
        "quendrix takes this file; it compares the product and the version\n"
        "with the adapter's when it runs.\n");
    return 0;
  }
  for (const std::string& refusal : refusals)
    std::printf("quendrix refuses it: %s\n", Inert(refusal).c_str());
  return 1;
}
