// The trace, written through the system calls by both backends; the clock is
// the backend's, so the simulated world's trace runs on virtual time.
#include "trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console.h"
#include "file_kind.h"
#include "formatted.h"
#include "inert_text.h"
#include "serial.h"
#include "duration.h"
#include "trace_records.h"

namespace {

int traceFd = -1;
std::string tracePath;
Duration start{};  // on the backend's clock
TraceSecretFinder secretFinder = nullptr;
// A received line whose secret ran to its end without the line's end: the
// next read continues the secret.
bool secretContinues = false;

std::string Inert(const std::string& text) {
  std::vector<char> shown(text.size() + 1);
  return InertText(text.c_str(), shown.data(), shown.size());
}

void Emit(const std::string& body) {
  if (traceFd < 0)
    return;
  const long long ms = static_cast<long long>(WholeMs(ClockTime() - start));
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%3lld.%03lld ", ms / 1000, ms % 1000);
  const std::string record = stamp + Inert(body) + "\n";
  for (size_t done = 0; done < record.size();) {
    const ssize_t written = write(traceFd, record.data() + done, record.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      // Said once: the trace ends here, the update goes on.
      const int error = written < 0 ? errno : ENOSPC;
      TraceClose();
      ConsoleReportError("quendrix: QUENDRIX_TRACE: cannot write %s: %s; the trace ends here",
                         Inert(tracePath).c_str(), std::strerror(error));
      return;
    }
    done += static_cast<size_t>(written);
  }
}

// The characters between quotes, with the line ends visible and nothing that
// could end the quotes early; a NUL shows as the inert mark.
std::string Quoted(const char* characters, size_t count) {
  std::string quoted = "\"";
  for (size_t i = 0; i < count; ++i) {
    switch (characters[i]) {
      case '\r':
        quoted += "\\r";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '"':
        quoted += "\\\"";
        break;
      case '\0':
        quoted += static_cast<char>(INERT_MARK);
        break;
      default:
        quoted += characters[i];
    }
  }
  return quoted + "\"";
}

const char* ResultWord(int16_t result) {
  switch (result) {
    case SERIAL_TIMEOUT:
      return " time-out";
    case SERIAL_BUFFER_FULL:
      return " buffer full";
    case SERIAL_DEVICE_ERROR:
      return " device error";
    default:
      return result < 0 ? " failed" : "";
  }
}

// Where the secret in a line begins, or -1. The finder sees a NUL as the
// inert mark, so that a secret behind a NUL is still found.
int32_t SecretStart(const std::string& text, int16_t direction) {
  if (direction == TRACE_RECEIVED && secretContinues)
    return 0;
  if (secretFinder == nullptr)
    return -1;
  std::string seen = text;
  for (char& c : seen) {
    if (c == '\0')
      c = static_cast<char>(INERT_MARK);
  }
  const int32_t start = secretFinder(seen.c_str(), direction);
  return start >= 0 && static_cast<size_t>(start) <= text.size() ? start : -1;
}

// The line with its secret masked, up to the next line end.
std::string Concealed(const char* line, size_t length, int16_t direction, int16_t result) {
  std::string text(line, length);
  const int32_t start = SecretStart(text, direction);
  size_t end = start < 0 ? std::string::npos : text.find_first_of("\r\n", start);
  if (direction == TRACE_RECEIVED)
    secretContinues = start >= 0 && end == std::string::npos && result != SERIAL_OK;
  if (start < 0)
    return text;
  if (end == std::string::npos)
    end = text.size();
  return text.replace(static_cast<size_t>(start), end - static_cast<size_t>(start), TRACE_MASK);
}

}  // namespace

int16_t TraceOpen(const char* path, const char* keep, char* cause, size_t size) {
  TraceClose();
  struct stat named {};
  if (lstat(path, &named) == 0 && !S_ISDIR(named.st_mode)) {
    if (const char* unfit = NotOwnRegularFile(named)) {
      std::snprintf(cause, size, "%s", unfit);
      return -1;
    }
  }
  // Not blocking on the open, so that a named pipe put in its place meanwhile
  // is refused and not waited for.
  const int fd =
      open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::snprintf(cause, size, "%s",
                  errno == ELOOP ? "a symbolic link, not a regular file" : std::strerror(errno));
    return -1;
  }
  struct stat trace {};
  if (fstat(fd, &trace) != 0) {
    std::snprintf(cause, size, "%s", std::strerror(errno));
    close(fd);
    return -1;
  }
  if (const char* unfit = NotOwnRegularFile(trace)) {
    std::snprintf(cause, size, "%s", unfit);
    close(fd);
    return -1;
  }
  struct stat kept {};
  if (keep != nullptr && stat(keep, &kept) == 0 && kept.st_dev == trace.st_dev &&
      kept.st_ino == trace.st_ino) {
    close(fd);
    std::snprintf(cause, size, "it is the update file");
    return -1;
  }
  if (ftruncate(fd, 0) != 0) {
    std::snprintf(cause, size, "%s", std::strerror(errno));
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1)
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  traceFd = fd;
  tracePath = path;
  start = ClockTime();
  secretContinues = false;
  return 0;
}

void TraceClose() {
  if (traceFd >= 0)
    close(traceFd);
  traceFd = -1;
}

void TraceRecord(const char* format, ...) {
  if (traceFd < 0)
    return;
  va_list arguments;
  va_start(arguments, format);
  Formatted text(format, arguments);
  va_end(arguments);
  Emit(std::string(text.data(), text.size()));
}

void TraceCharacters(const char* label, const char* characters, size_t count, const char* note) {
  if (traceFd >= 0)
    Emit(std::string(label) + " " + Quoted(characters, count) + note);
}

void TraceConceal(TraceSecretFinder finder) {
  secretFinder = finder;
  secretContinues = false;
}

void TraceLine(int16_t direction, const char* line, size_t length, int16_t result) {
  if (traceFd < 0)
    return;
  const std::string label = std::string(direction == TRACE_SENT ? ">" : "<") + ResultWord(result);
  const std::string shown = Concealed(line, length, direction, result);
  TraceCharacters(label.c_str(), shown.data(), shown.size(), "");
}

void TraceStandardError(const char* text, size_t length) {
  if (length > 0 && text[length - 1] == '\n')
    --length;
  if (traceFd >= 0)
    Emit("standard error: " + std::string(text, length));
}
