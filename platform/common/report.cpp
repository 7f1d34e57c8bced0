// The report, written through the system calls by both backends. Everything
// known so far stands ready as JSON text; the end adds the causes' last line,
// the counts and the status to it with signal-safe writes only, so that an
// end by a signal leaves the same whole report.
#include "report.h"

#include <sha2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "duration.h"
#include "file_kind.h"
#include "opened_files.h"
#include "report_end.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kLabel[] = "quendrix: ";

enum : int { kClosed = 0, kOpen = 1, kEnded = 2 };
volatile sig_atomic_t state = kClosed;
volatile sig_atomic_t bytesSent = 0;
int reportFd = -1;
// Fixed while the report is open: the end reads them inside a signal handler.
std::string finalPath;
std::string temporaryPath;
int64_t startMs = 0;

struct Facts {
  std::optional<std::string> texts[REPORT_TEXT_COUNT];
  std::optional<int64_t> size;
  std::optional<std::string> sha256;
  Json questions = Json::array();
  Json steps = Json::array();
  std::vector<std::string> causes;
};
Facts facts;

// Two renderings, so that the one a signal handler reads is never the one
// being made.
std::string renderings[2];
bool renderingHasCauses[2] = {false, false};
volatile sig_atomic_t ready = 0;

Json Text(int16_t field) {
  const std::optional<std::string>& text = facts.texts[field];
  return text ? Json(*text) : Json(nullptr);
}

template <typename T>
Json Known(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::string Dumped(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// All but the end: the object's members so far, then the causes' list left open.
void Render() {
  if (state != kOpen)
    return;
  Json report;
  report["quendrix_version"] = Text(REPORT_QUENDRIX_VERSION);
  report["port"] = Text(REPORT_PORT);
  report["device"] = Text(REPORT_DEVICE);
  report["file"] = {{"name", Text(REPORT_FILE_NAME)},
                    {"size", Known(facts.size)},
                    {"sha256", Known(facts.sha256)},
                    {"product", Text(REPORT_FILE_PRODUCT)},
                    {"version", Text(REPORT_FILE_VERSION)}};
  report["product"] = Text(REPORT_PRODUCT);
  report["revision_before"] = Text(REPORT_REVISION_BEFORE);
  report["revision_after"] = Text(REPORT_REVISION_AFTER);
  report["questions"] = facts.questions;
  report["steps"] = facts.steps;
  std::string text = Dumped(report);
  text.pop_back();  // the closing brace
  text += ",\"causes\":[";
  for (size_t i = 0; i < facts.causes.size(); ++i)
    text += (i == 0 ? "" : ",") + Dumped(Json(facts.causes[i]));
  const int next = 1 - ready;
  renderings[next] = std::move(text);
  renderingHasCauses[next] = !facts.causes.empty();
  ready = next;
}

// A fixed buffer that the end fills without the heap.
struct Tail {
  char bytes[1024];
  size_t used = 0;
  void Add(char c) {
    if (used < sizeof bytes)
      bytes[used++] = c;
  }
  void Add(const char* text) {
    for (; *text != '\0'; ++text)
      Add(*text);
  }
  void AddNumber(int64_t value) {
    if (value < 0) {
      Add('-');
      value = -value;
    }
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0)
      Add(digits[--count]);
  }
  // The program's own words, ASCII: anything else would be no JSON string.
  void AddString(const char* text) {
    static const char kHex[] = "0123456789abcdef";
    Add('"');
    for (; *text != '\0'; ++text) {
      const unsigned char c = static_cast<unsigned char>(*text);
      if (c == '"' || c == '\\') {
        Add('\\');
        Add(static_cast<char>(c));
      } else if (c < 0x20 || c >= 0x7f) {
        Add("\\u00");
        Add(kHex[c >> 4]);
        Add(kHex[c & 0xf]);
      } else {
        Add(static_cast<char>(c));
      }
    }
    Add('"');
  }
};

bool WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

const char* Unlabelled(const char* line) {
  return std::strncmp(line, kLabel, sizeof kLabel - 1) == 0 ? line + sizeof kLabel - 1 : line;
}

// Async-signal-safe. A report that cannot be written whole is not put in place.
void End(int status, const char* words, const char* note) {
  if (state != kOpen)
    return;
  state = kEnded;
  const int shown = ready;
  Tail tail;
  if (note != nullptr) {
    if (renderingHasCauses[shown])
      tail.Add(',');
    tail.AddString(Unlabelled(note));
  }
  const int64_t ms = ClockMs() - startMs;
  tail.Add("],\"bytes_sent\":");
  tail.AddNumber(bytesSent);
  tail.Add(",\"seconds\":");
  tail.AddNumber(ms / 1000);
  tail.Add('.');
  tail.Add(static_cast<char>('0' + ms % 1000 / 100));
  tail.Add(static_cast<char>('0' + ms % 100 / 10));
  tail.Add(static_cast<char>('0' + ms % 10));
  tail.Add(",\"status\":");
  tail.AddNumber(status);
  tail.Add(",\"status_words\":");
  tail.AddString(words);
  tail.Add("}\n");
  const std::string& body = renderings[shown];
  const bool whole = WriteAll(reportFd, body.data(), body.size()) &&
                     WriteAll(reportFd, tail.bytes, tail.used) && fsync(reportFd) == 0;
  close(reportFd);
  reportFd = -1;
  if (!whole || rename(temporaryPath.c_str(), finalPath.c_str()) != 0)
    unlink(temporaryPath.c_str());
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
}

}  // namespace

int16_t ReportOpen(const char* path, const char* keep, char* cause, size_t size) {
  if (state == kOpen) {
    close(reportFd);
    unlink(temporaryPath.c_str());
  }
  state = kClosed;
  struct stat named {};
  if (lstat(path, &named) == 0) {
    if (const char* unfit = NotOwnRegularFile(named)) {
      std::snprintf(cause, size, "%s", unfit);
      return -1;
    }
    struct stat kept {};
    if (keep != nullptr && stat(keep, &kept) == 0 && kept.st_dev == named.st_dev &&
        kept.st_ino == named.st_ino) {
      std::snprintf(cause, size, "it is the update file");
      return -1;
    }
  }
  std::string temporary = std::string(path) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    std::snprintf(cause, size, "%s", std::strerror(errno));
    return -1;
  }
  reportFd = fd;
  finalPath = path;
  temporaryPath = temporary;
  startMs = ClockMs();
  facts = Facts{};
  bytesSent = 0;
  state = kOpen;
  Render();
  return 0;
}

void ReportText(int16_t field, const char* text) {
  if (state != kOpen || field < 0 || field >= REPORT_TEXT_COUNT)
    return;
  facts.texts[field] = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
  Render();
}

void ReportFileFacts(const char* name) {
  if (state != kOpen)
    return;
  const int fd = CheckedFileReopened(name);
  if (fd < 0)
    return;
  SHA2_CTX context;
  SHA256Init(&context);
  uint8_t block[65536];
  int64_t length = 0;
  for (;;) {
    const ssize_t got = pread(fd, block, sizeof block, static_cast<off_t>(length));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return;
    if (got == 0)
      break;
    SHA256Update(&context, block, static_cast<size_t>(got));
    length += got;
  }
  char digest[SHA256_DIGEST_STRING_LENGTH];
  SHA256End(&context, digest);
  facts.size = length;
  facts.sha256 = digest;
  Render();
}

void ReportQuestion(const char* name, int16_t yes, int16_t byUser) {
  if (state != kOpen)
    return;
  facts.questions.push_back({{"question", name},
                             {"answer", yes != 0 ? "yes" : "no"},
                             {"answered_by", byUser != 0 ? "user" : "QUENDRIX_ALLOW"}});
  Render();
}

void ReportStep(const char* step) {
  if (state != kOpen)
    return;
  facts.steps.push_back(step);
  Render();
}

void ReportBytesSent(int32_t bytes) {
  bytesSent = bytes;
}

void ReportEnd(int status, const char* words) {
  End(status, words, nullptr);
}

void ReportStandardError(const char* text, size_t length) {
  if (state != kOpen)
    return;
  if (length > 0 && text[length - 1] == '\n')
    --length;
  facts.causes.push_back(Unlabelled(std::string(text, length).c_str()));
  Render();
}

void ReportEndBySignal(int signal, const char* note) {
  static char words[64];
  Tail name;
  name.Add("ended by ");
  name.Add(SignalName(signal));
  name.Add(" (");
  name.AddNumber(signal);
  name.Add(')');
  const size_t length = name.used < sizeof words - 1 ? name.used : sizeof words - 1;
  std::memcpy(words, name.bytes, length);
  words[length] = '\0';
  End(128 + signal, words, note);
}
