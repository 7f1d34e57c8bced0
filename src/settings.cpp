// Each setting is read into this module's state once a run, so every module
// sees the values the checks passed, whatever the environment does meanwhile.
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console.h"
#include "inert_text.h"
#include "serial.h"
#include "trace.h"

static const char PASSWORD_BUILT_IN[] = "KAPRIVON";

// A setting as it was read.
enum { SETTING_UNSET = 0, SETTING_SET = 1, SETTING_REFUSED = -1, SETTING_EMPTY = -2 };

enum { WORD_SIZE = 80 };

static int16_t PasswordState = SETTING_UNSET;
static char Password[DEFAULT_PASSWORD_MAX + 1];

static int16_t AllowState = SETTING_UNSET;
static int16_t Allowed = ALLOW_UNSET;
static char RefusedWord[WORD_SIZE];  // the word of QUENDRIX_ALLOW that names no question

static int16_t SystemLogState = SETTING_UNSET;
static char SystemLogPath[PATH_MAX];  // empty for the system's own log

static int16_t TraceState = SETTING_UNSET;
static char TracePath[PATH_MAX];
static bool TracePathCut = false;

// The setting must not be able to change the commands it is sent in: no
// control characters and no quote that would end the start argument early.
static bool PasswordSendable(const char* value) {
  if (std::strlen(value) > DEFAULT_PASSWORD_MAX)
    return false;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E || *c == '\'')
      return false;
  }
  return true;
}

static void ReadPassword(const char* value) {
  Password[0] = '\0';
  if (value != nullptr && value[0] == '\0') {
    PasswordState = SETTING_EMPTY;
  } else if (value == nullptr) {
    PasswordState = SETTING_UNSET;
    std::snprintf(Password, sizeof Password, "%s", PASSWORD_BUILT_IN);
  } else if (PasswordSendable(value)) {
    PasswordState = SETTING_SET;
    std::snprintf(Password, sizeof Password, "%s", value);
  } else {
    PasswordState = SETTING_REFUSED;
  }
}

struct QuestionName {
  int16_t question;
  const char* name;
};

static const QuestionName QUESTION_NAMES[] = {
    {QUESTION_OTHER, "other"},
    {QUESTION_OLDER, "older"},
    {QUESTION_SAME, "same"},
};

const char* QuestionWord(int16_t question) {
  for (const QuestionName& entry : QUESTION_NAMES) {
    if (entry.question == question)
      return entry.name;
  }
  return "";
}

// Whether the length characters at text spell name, ignoring the case of letters.
static bool SpellsName(const char* text, size_t length, const char* name) {
  if (length != std::strlen(name))
    return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != name[i])
      return false;
  }
  return true;
}

// The question that the word between start and end names, blanks around it
// left out; 0 for none.
static int16_t NamedQuestion(const char* start, const char* end) {
  while (start < end && (*start == ' ' || *start == '\t'))
    ++start;
  while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
    --end;
  for (const QuestionName& entry : QUESTION_NAMES) {
    if (SpellsName(start, static_cast<size_t>(end - start), entry.name))
      return entry.question;
  }
  return 0;
}

static void ReadAllow(const char* value) {
  Allowed = ALLOW_UNSET;
  AllowState = SETTING_UNSET;
  if (value == nullptr)
    return;
  // An empty setting allows nothing; an empty word is not a name.
  AllowState = SETTING_SET;
  Allowed = 0;
  if (value[0] == '\0')
    return;
  for (const char* start = value;;) {
    const char* end = std::strchr(start, ',');
    if (end == nullptr)
      end = start + std::strlen(start);
    const int16_t question = NamedQuestion(start, end);
    if (question == 0) {
      std::snprintf(RefusedWord, sizeof RefusedWord, "%.*s", static_cast<int>(end - start), start);
      AllowState = SETTING_REFUSED;
      Allowed = ALLOW_UNSET;
      return;
    }
    Allowed = static_cast<int16_t>(Allowed | question);
    if (*end == '\0')
      return;
    start = end + 1;
  }
}

static void ReadTrace(const char* value) {
  TraceState = value != nullptr && value[0] != '\0' ? SETTING_SET : SETTING_UNSET;
  TracePath[0] = '\0';
  TracePathCut = false;
  if (TraceState == SETTING_SET)
    TracePathCut = std::snprintf(TracePath, sizeof TracePath, "%s", value) >=
                   static_cast<int>(sizeof TracePath);
}

// Unset or on: the system's own log; off: none; an absolute path: the log
// socket there, for a system whose log listens elsewhere.
static void ReadSystemLog(const char* value) {
  SystemLogPath[0] = '\0';
  SystemLogState = SETTING_UNSET;
  if (value == nullptr || SpellsName(value, std::strlen(value), "on"))
    return;
  if (SpellsName(value, std::strlen(value), "off")) {
    SystemLogState = SETTING_SET;
    return;
  }
  const bool fits = std::snprintf(SystemLogPath, sizeof SystemLogPath, "%s", value) <
                    static_cast<int>(sizeof SystemLogPath);
  SystemLogState = value[0] == '/' && fits ? SETTING_SET : SETTING_REFUSED;
}

// QUENDRIX_TLS_CA is the network port's; set but empty names no authority.
static int16_t TlsCaState = SETTING_UNSET;

static void ReadTlsCa(const char* value) {
  TlsCaState = value != nullptr && value[0] == '\0' ? SETTING_EMPTY : SETTING_UNSET;
}

// Every setting the program knows besides the device settings QUENDRIX_COMn,
// which the platform reads: each with what takes in its value (null when the
// setting is not there), or nothing for one read elsewhere. A new setting
// goes here, and is then known.
struct Setting {
  const char* name;
  void (*read)(const char* value);
};

static const Setting SETTINGS[] = {
    {"QUENDRIX_PASSWORD", ReadPassword}, {"QUENDRIX_ALLOW", ReadAllow},
    {"QUENDRIX_TRACE", ReadTrace},       {"QUENDRIX_SYSLOG", ReadSystemLog},
    {"QUENDRIX_TLS_CA", ReadTlsCa},  // the network port reads it, once checked here
};

static const char SETTING_PREFIX[] = "QUENDRIX_";
enum { SETTING_NAME_SIZE = 64, UNKNOWN_SETTINGS_TOLD = 4 };

// The first few names in the environment that look like the program's and
// are none of them, most likely misspelt.
static char UnknownNames[UNKNOWN_SETTINGS_TOLD][SETTING_NAME_SIZE];
static int16_t UnknownCount = 0;

static bool KnownSetting(const char* entry, size_t nameLength) {
  for (int16_t port = COM1; port <= COM4; ++port) {
    char name[SETTING_NAME_SIZE];
    PortSettingName(port, name, sizeof name);
    if (std::strlen(name) == nameLength && std::strncmp(entry, name, nameLength) == 0)
      return true;
  }
  for (const Setting& setting : SETTINGS) {
    if (std::strlen(setting.name) == nameLength &&
        std::strncmp(entry, setting.name, nameLength) == 0)
      return true;
  }
  return false;
}

static void FindUnknownSettings() {
  UnknownCount = 0;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, SETTING_PREFIX, sizeof SETTING_PREFIX - 1) != 0)
      continue;
    const char* equals = std::strchr(*entry, '=');
    const size_t length =
        equals != nullptr ? static_cast<size_t>(equals - *entry) : std::strlen(*entry);
    if (KnownSetting(*entry, length) || UnknownCount == UNKNOWN_SETTINGS_TOLD)
      continue;
    std::snprintf(UnknownNames[UnknownCount++], SETTING_NAME_SIZE, "%.*s", static_cast<int>(length),
                  *entry);
  }
}

void SettingsRead() {
  for (const Setting& setting : SETTINGS) {
    if (setting.read != nullptr)
      setting.read(std::getenv(setting.name));
  }
  FindUnknownSettings();
}

// A misspelt name leaves its setting unset, which is no reason to stop; the
// user is told, since the run differs from the one asked for.
static void WarnUnknownSettings() {
  if (UnknownCount == 0)
    return;
  char known[512];
  int used = std::snprintf(known, sizeof known, "QUENDRIX_COMn");
  for (const Setting& setting : SETTINGS)
    used +=
        std::snprintf(known + used, sizeof known - static_cast<size_t>(used), ", %s", setting.name);
  for (int16_t i = 0; i < UnknownCount; ++i) {
    char shown[SETTING_NAME_SIZE];
    ConsoleReportError(
        "quendrix: warning: %s is no setting of quendrix and is ignored; its "
        "settings are %s",
        InertText(UnknownNames[i], shown, sizeof shown), known);
  }
}

// A device setting that names no device is refused, not taken for the default.
static bool PortSettingUsable(int16_t port) {
  const int16_t libraryPort = PortOfComNumber(port);
  char device[PATH_MAX];
  if (PortDeviceName(libraryPort, device, sizeof device) != PORT_NAME_EMPTY_SETTING)
    return true;
  ReportPortDevice(libraryPort);
  return false;
}

static bool TraceUsable(const char* updateFile) {
  if (TraceState == SETTING_UNSET)
    return true;
  char cause[128];
  // A name that the system could not take either.
  if (TracePathCut)
    std::snprintf(cause, sizeof cause, "%s", std::strerror(ENAMETOOLONG));
  else if (TraceOpen(TracePath, updateFile, cause, sizeof cause) == 0)
    return true;
  char shown[PATH_MAX];
  ConsoleReportError("quendrix: QUENDRIX_TRACE: cannot create %s: %s",
                     InertText(TracePath, shown, sizeof shown), cause);
  return false;
}

int16_t SettingsCheck(int16_t port, const char* updateFile) {
  WarnUnknownSettings();
  if (PasswordState == SETTING_EMPTY) {
    ConsoleReportError(
        "quendrix: QUENDRIX_PASSWORD is set but empty; unset it for the built-in default");
    return 0;
  }
  if (PasswordState == SETTING_REFUSED) {
    ConsoleReportError(
        "quendrix: QUENDRIX_PASSWORD is refused: at most %d printable ASCII characters, no "
        "single quote",
        DEFAULT_PASSWORD_MAX);
    return 0;
  }
  if (!PortSettingUsable(port))
    return 0;
  if (TlsCaState == SETTING_EMPTY) {
    ConsoleReportError(
        "quendrix: QUENDRIX_TLS_CA is set but empty; name the authority's file in it, or unset "
        "it for the system's store");
    return 0;
  }
  if (AllowState == SETTING_REFUSED) {
    char shown[WORD_SIZE];
    ConsoleReportError(
        "quendrix: QUENDRIX_ALLOW: \"%s\" names no question; the names are other, older and same.",
        InertText(RefusedWord, shown, sizeof shown));
    return 0;
  }
  if (SystemLogState == SETTING_REFUSED) {
    char shown[PATH_MAX];
    ConsoleReportError(
        "quendrix: QUENDRIX_SYSLOG: \"%s\" is neither on, off nor the absolute path of a log "
        "socket",
        InertText(SystemLogPath, shown, sizeof shown));
    return 0;
  }
  return TraceUsable(updateFile) ? 1 : 0;
}

const char* DefaultPassword() {
  return PasswordState == SETTING_REFUSED || PasswordState == SETTING_EMPTY ? nullptr : Password;
}

int16_t SystemLogWanted(const char** socketPath) {
  *socketPath = SystemLogPath[0] != '\0' ? SystemLogPath : nullptr;
  return SystemLogState == SETTING_SET && SystemLogPath[0] == '\0' ? 0 : 1;
}

int16_t AllowedQuestions() {
  return Allowed;
}
