#include "update_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "download.h"
#include "message.h"
#include "files.h"
#include "inert_string.h"
#include "program.h"
#include "modem.h"
#include "parmfile.h"
#include "update_file.h"
#include "ymodem.h"

namespace {

// The command line quendrix would see: FILE as its only argument.
int16_t ParseAsQuendrix(const char* fileName, ProgramOptions* options) {
  // Copies, because argv needs writable strings; the array ends in a null pointer as main's does.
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
    // The prefix depends on the first character, since "./" before an absolute name would make it
    // relative: "/x" becomes "/./x" and "-x" becomes "./-x".
    default: {
      // A further slash makes a path of it, as it does of any name.
      const std::string path =
          fileName[0] == '/' ? std::string("/.") + fileName : std::string("./") + fileName;
      return std::string(fileName) + " reads as an option; name the file " + path;
    }
  }
}

// The refusal in the words of the numbered message that quendrix shows for
// it, followed by its cause line's.
std::string HeaderRefusal(int16_t verdict, const UpdateFileHeader& header) {
  switch (verdict) {
    case UPDATE_FILE_TAKEN:
      return "";
    case MSG_INCOMPATIBLE_METHOD:
      return std::string("Incompatible Quendrix protocol method: ") + header.cause;
    case MSG_FILE_INACCESSIBLE:
      return std::string("File is inaccessible: ") + header.cause;
    case MSG_UNRECOGNIZED_PARAMETER:
      return std::string("File contains an unrecognized parameter: ") + header.cause;
    default:
      return "Parameter " + std::to_string(header.result) + " is invalid: " + header.cause;
  }
}

// The transfer's line time: the blocks of the batch with their framing.
int64_t LineCharacters(int64_t length) {
  return YmodemBatchLineBytes(length);
}

int64_t LineSeconds(int64_t length) {
  // The cast comes first, so the product cannot overflow an integer and the division keeps its
  // fraction.
  const double seconds =
      static_cast<double>(LineCharacters(length)) * MODEM_CHARACTER_BITS / MODEM_BAUD;
  // Rounds to the nearest second but never below 1, so a tiny file does not show a time of 0.
  return std::max<int64_t>(1, std::llround(seconds));
}

std::string LineTime(int64_t length) {
  const int64_t whole = LineSeconds(length);
  // 59 gives "59 s", 60 gives "1 min 0 s" and 125 gives "2 min 5 s".
  std::string time = whole < 60
                         ? std::to_string(whole) + " s"
                         : std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return "about " + time + " at " + std::to_string(MODEM_BAUD) + " baud (" +
         std::to_string(LineCharacters(length)) + " characters on the line)";
}

void Field(const char* label, const std::string& value) {
  std::printf("  %-9s %s\n", label, value.empty() ? "(none)" : Inert(value).c_str());
}

// Null means that the header could not be opened; an empty string means that it was, but gave no
// value.
JsonObject TextOrNull(bool known, const std::string& text) {
  return known ? JsonObject(text) : JsonObject(nullptr);
}

}  // namespace

FileCheck CheckFile(const char* fileName) {
  FileCheck check;
  check.name = fileName;
  ProgramOptions options;
  const int16_t parsed = ParseAsQuendrix(fileName, &options);
  UpdateFileHeader header;
  const int16_t verdict = ReadUpdateFile(fileName, &header);
  FileFacts facts{};
  check.found = FileFind(fileName, &facts) != 0;
  check.size = check.found ? facts.length : 0;
  check.headerRead = header.result != PARM_RESULT_CANNOT_OPEN;
  check.product = header.product;
  check.version = header.version;
  check.method = header.method;

  // quendrix tests access first; a file it cannot open says so once.
  const std::string access = AccessRefusal(parsed, options, fileName);
  if (!access.empty())
    check.refusals.push_back(access);
  if (access.empty() || check.headerRead) {
    const std::string content = HeaderRefusal(verdict, header);
    if (!content.empty())
      check.refusals.push_back(content);
  }
  return check;
}

JsonObject FileCheckJson(const FileCheck& check) {
  JsonObject object;
  object["file"] = check.name;
  object["product"] = TextOrNull(check.headerRead, check.product);
  object["version"] = TextOrNull(check.headerRead, check.version);
  object["method"] = TextOrNull(check.headerRead, check.method);
  object["size"] = check.found ? JsonObject(check.size) : JsonObject(nullptr);
  object["transfer_seconds"] =
      check.found ? JsonObject(LineSeconds(check.size)) : JsonObject(nullptr);
  object["line_characters"] =
      check.found ? JsonObject(LineCharacters(check.size)) : JsonObject(nullptr);
  // The same test sets the exit status, so the two always agree.
  object["accepted"] = check.refusals.empty();
  object["refusals"] = check.refusals;
  return object;
}

int CheckUpdateFile(const char* fileName, bool json) {
  const FileCheck check = CheckFile(fileName);
  if (json) {
    PrintJson(FileCheckJson(check));
    return check.refusals.empty() ? 0 : 1;
  }
  std::printf("%s\n", Inert(check.name).c_str());
  if (check.headerRead) {
    Field("product", check.product);
    Field("version", check.version);
    Field("method", check.method);
  }
  // Independent of headerRead: a file may be found although its header cannot be opened, and its
  // size and time are still shown.
  if (check.found) {
    Field("size", std::to_string(check.size) + " bytes");
    Field("transfer", LineTime(check.size));
  }
  if (check.refusals.empty()) {
    std::printf(
        "quendrix takes this file; it compares the product and the version\n"
        "with the adapter's when it runs.\n");
    return 0;
  }
  for (const std::string& refusal : check.refusals)
    std::printf("quendrix refuses it: %s\n", Inert(refusal).c_str());
  return 1;
}
