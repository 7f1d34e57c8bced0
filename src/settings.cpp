// Each setting is read into this module's state once a run, so every module
// sees the values the checks passed, whatever the environment does meanwhile.
#include "settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "environment.h"
#include "inert_text.h"
#include "report.h"
#include "serial.h"
#include "timing.h"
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

static int16_t ReportState = SETTING_UNSET;
static char ReportPath[PATH_MAX];
static bool ReportPathCut = false;
static char ReportCause[128];  // why its file could not be made, empty when it was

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

static void ReadReport(const char* value) {
  ReportState = value != nullptr && value[0] != '\0' ? SETTING_SET : SETTING_UNSET;
  ReportPath[0] = '\0';
  ReportCause[0] = '\0';
  ReportPathCut = false;
  if (ReportState == SETTING_SET)
    ReportPathCut = std::snprintf(ReportPath, sizeof ReportPath, "%s", value) >=
                    static_cast<int>(sizeof ReportPath);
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

// Set but empty, QUENDRIX_TLS_CA names no authority.
static int16_t TrustedAuthoritiesState = SETTING_UNSET;

static void ReadTrustedAuthorities(const char* value) {
  TrustedAuthoritiesState = value != nullptr && value[0] == '\0' ? SETTING_EMPTY : SETTING_UNSET;
  PortTrustAuthorities(value != nullptr && value[0] != '\0' ? value : nullptr);
}

// QUENDRIX_IDENTIFIED_AT: when a caller's identification of the adapter, in
// command mode, ended, on the system's monotonic clock in ms.
static int16_t IdentifiedAtState = SETTING_UNSET;
static int64_t IdentifiedAtMs = 0;

static void ReadIdentifiedAt(const char* value) {
  IdentifiedAtState = value == nullptr ? SETTING_UNSET : SETTING_REFUSED;
  IdentifiedAtMs = 0;
  if (value == nullptr || value[0] < '0' || value[0] > '9')
    return;
  errno = 0;
  char* end = nullptr;
  const long long ms = std::strtoll(value, &end, 10);
  if (errno == 0 && *end == '\0') {
    IdentifiedAtState = SETTING_SET;
    IdentifiedAtMs = ms;
  }
}

static bool PasswordUsable(int16_t, const char*);
static bool PortSettingUsable(int16_t port, const char*);
static bool TrustedAuthoritiesUsable(int16_t, const char*);
static bool AllowUsable(int16_t, const char*);
static bool SystemLogUsable(int16_t, const char*);
static bool TraceUsable(int16_t, const char* updateFile);
static bool ReportUsable(int16_t, const char*);
static bool IdentifiedAtUsable(int16_t, const char*);

// Every setting the program knows, in the order its usage and warnings name
// them: what takes in its value (null when the setting is not there), and
// what checks it before anything opens, with the rank of that check. The
// password goes first; the trace goes last, since its check creates the
// file, and a run that it ends still leaves its report. QUENDRIX_COMn stands for the four device
// settings, which the ports keep; QUENDRIX_TLS_CA is refused here only when empty, and a TLS
// port checks its file when it connects, since no other port uses it. A new setting goes here,
// and is then known.
struct Setting {
  const char* name;
  void (*read)(const char* value);
  bool (*usable)(int16_t port, const char* updateFile);
  int16_t checkRank;
};

static const char DEVICE_SETTINGS[] = "QUENDRIX_COMn";

static const Setting SETTINGS[] = {
    {DEVICE_SETTINGS, nullptr, PortSettingUsable, 2},  // read port by port
    {"QUENDRIX_PASSWORD", ReadPassword, PasswordUsable, 1},
    {"QUENDRIX_ALLOW", ReadAllow, AllowUsable, 4},
    {"QUENDRIX_TRACE", ReadTrace, TraceUsable, 8},
    {"QUENDRIX_SYSLOG", ReadSystemLog, SystemLogUsable, 5},
    {"QUENDRIX_TLS_CA", ReadTrustedAuthorities, TrustedAuthoritiesUsable, 3},
    {"QUENDRIX_REPORT", ReadReport, ReportUsable, 7},
    {"QUENDRIX_IDENTIFIED_AT", ReadIdentifiedAt, IdentifiedAtUsable, 6},
};

static const char SETTING_PREFIX[] = "QUENDRIX_";
enum { SETTING_NAME_SIZE = 64, UNKNOWN_SETTINGS_TOLD = 4 };

// The first few names in the environment that look like the program's and
// are none of them, most likely misspelt.
static char UnknownNames[UNKNOWN_SETTINGS_TOLD][SETTING_NAME_SIZE];
static int16_t UnknownCount = 0;

static bool SameName(const char* entry, size_t nameLength, const char* name) {
  return std::strlen(name) == nameLength && std::strncmp(entry, name, nameLength) == 0;
}

static bool KnownSetting(const char* entry, size_t nameLength) {
  for (int16_t port = COM1; port <= COM4; ++port) {
    char name[SETTING_NAME_SIZE];
    PortSettingName(port, name, sizeof name);
    if (SameName(entry, nameLength, name))
      return true;
  }
  for (const Setting& setting : SETTINGS) {
    if (setting.name != DEVICE_SETTINGS && SameName(entry, nameLength, setting.name))
      return true;
  }
  return false;
}

static void NoteUnknownSetting(const char* entry) {
  if (std::strncmp(entry, SETTING_PREFIX, sizeof SETTING_PREFIX - 1) != 0)
    return;
  const char* equals = std::strchr(entry, '=');
  const size_t length =
      equals != nullptr ? static_cast<size_t>(equals - entry) : std::strlen(entry);
  if (KnownSetting(entry, length) || UnknownCount == UNKNOWN_SETTINGS_TOLD)
    return;
  std::snprintf(UnknownNames[UnknownCount++], SETTING_NAME_SIZE, "%.*s", static_cast<int>(length),
                entry);
}

// The settings files: the first line that cannot be taken, with why.
enum { FILE_LINE_GOOD = 0, FILE_LINE_BAD = 1, FILE_LINE_UNKNOWN = 2, FILE_LINE_PASSWORD_SEEN = 3 };
static int16_t FileLineState = FILE_LINE_GOOD;
static char FileLineFile[PATH_MAX];
static int32_t FileLineNumber = 0;
static char FileLineName[SETTING_NAME_SIZE];

static void RefuseFileLine(int16_t state, const SettingsFileLine& line) {
  if (FileLineState != FILE_LINE_GOOD)
    return;
  FileLineState = state;
  std::snprintf(FileLineFile, sizeof FileLineFile, "%s", line.file);
  FileLineNumber = line.line;
  std::snprintf(FileLineName, sizeof FileLineName, "%s", line.name);
}

static void ReadSettingsFiles() {
  FileLineState = FILE_LINE_GOOD;
  SettingsFileLine bad{};
  const bool whole = SettingsFilesRead(&bad) == 0;
  for (int32_t index = 0;; ++index) {
    const SettingsFileLine* line = SettingsFileLineAt(index);
    if (line == nullptr)
      break;
    if (!KnownSetting(line->name, std::strlen(line->name)))
      RefuseFileLine(FILE_LINE_UNKNOWN, *line);
    else if (line->othersMayRead != 0 && std::strcmp(line->name, "QUENDRIX_PASSWORD") == 0)
      RefuseFileLine(FILE_LINE_PASSWORD_SEEN, *line);
  }
  // The first line that is no setting at all goes before the others.
  if (!whole) {
    FileLineState = FILE_LINE_GOOD;
    RefuseFileLine(FILE_LINE_BAD, bad);
  }
}

// A setting's value: the environment's, else the last settings file's that
// names it; null when neither does.
static const char* SettingValue(const char* name) {
  const char* value = EnvironmentValue(name);
  if (value != nullptr)
    return value;
  for (int32_t index = 0;; ++index) {
    const SettingsFileLine* line = SettingsFileLineAt(index);
    if (line == nullptr)
      return value;
    if (std::strcmp(line->name, name) == 0)
      value = line->value;
  }
}

void SettingsRead() {
  ReadSettingsFiles();
  for (int16_t port = COM1; port <= COM4; ++port) {
    char name[SETTING_NAME_SIZE];
    PortSettingName(port, name, sizeof name);
    PortNameDevice(port, SettingValue(name));
  }
  for (const Setting& setting : SETTINGS) {
    if (setting.read != nullptr)
      setting.read(SettingValue(setting.name));
  }
  UnknownCount = 0;
  EnvironmentEach(NoteUnknownSetting);
}

// A misspelt name leaves its setting unset, which is no reason to stop; the
// user is told, since the run differs from the one asked for.
static const char* KnownNames(char* known, size_t size) {
  int used = 0;
  known[0] = '\0';
  for (const Setting& setting : SETTINGS)
    used += std::snprintf(known + used, size - static_cast<size_t>(used), "%s%s",
                          used == 0 ? "" : ", ", setting.name);
  return known;
}

static void WarnUnknownSettings() {
  if (UnknownCount == 0)
    return;
  char known[512];
  KnownNames(known, sizeof known);
  for (int16_t i = 0; i < UnknownCount; ++i) {
    char shown[SETTING_NAME_SIZE];
    ConsoleReportError(
        "quendrix: warning: %s is no setting of quendrix and is ignored; its "
        "settings are %s",
        InertText(UnknownNames[i], shown, sizeof shown), known);
  }
}

// A device setting that names no device is refused, not taken for the default.
static bool PortSettingUsable(int16_t port, const char*) {
  const int16_t libraryPort = PortOfComNumber(port);
  char device[PATH_MAX];
  if (PortDeviceName(libraryPort, device, sizeof device) != PORT_NAME_EMPTY_SETTING)
    return true;
  ReportPortDevice(libraryPort);
  return false;
}

static bool TraceUsable(int16_t, const char* updateFile) {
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

static bool PasswordUsable(int16_t, const char*) {
  if (PasswordState == SETTING_EMPTY) {
    ConsoleReportError(
        "quendrix: QUENDRIX_PASSWORD is set but empty; unset it for the built-in default");
    return false;
  }
  if (PasswordState == SETTING_REFUSED) {
    ConsoleReportError(
        "quendrix: QUENDRIX_PASSWORD is refused: at most %d printable ASCII characters, no "
        "single quote",
        DEFAULT_PASSWORD_MAX);
    return false;
  }
  return true;
}

static bool TrustedAuthoritiesUsable(int16_t, const char*) {
  if (TrustedAuthoritiesState != SETTING_EMPTY)
    return true;
  ConsoleReportError(
      "quendrix: QUENDRIX_TLS_CA is set but empty; name the authority's file in it, or unset it "
      "for the system's store");
  return false;
}

static bool AllowUsable(int16_t, const char*) {
  if (AllowState != SETTING_REFUSED)
    return true;
  char shown[WORD_SIZE];
  ConsoleReportError(
      "quendrix: QUENDRIX_ALLOW: \"%s\" names no question; the names are other, older and same.",
      InertText(RefusedWord, shown, sizeof shown));
  return false;
}

static bool SystemLogUsable(int16_t, const char*) {
  if (SystemLogState != SETTING_REFUSED)
    return true;
  char shown[PATH_MAX];
  ConsoleReportError(
      "quendrix: QUENDRIX_SYSLOG: \"%s\" is neither on, off nor the absolute path of a log "
      "socket",
      InertText(SystemLogPath, shown, sizeof shown));
  return false;
}

static bool IdentifiedAtUsable(int16_t, const char*) {
  if (IdentifiedAtState != SETTING_REFUSED)
    return true;
  ConsoleReportError(
      "quendrix: QUENDRIX_IDENTIFIED_AT is refused: it is the milliseconds of the system's "
      "monotonic clock when the caller identified the adapter, digits only");
  return false;
}

void SettingsOpenReport(const char* updateFile) {
  ReportCause[0] = '\0';
  if (ReportState == SETTING_UNSET)
    return;
  if (ReportPathCut)
    std::snprintf(ReportCause, sizeof ReportCause, "%s", std::strerror(ENAMETOOLONG));
  else
    ReportOpen(ReportPath, updateFile[0] != '\0' ? updateFile : nullptr, ReportCause,
               sizeof ReportCause);
}

static bool ReportUsable(int16_t, const char*) {
  if (ReportCause[0] == '\0')
    return true;
  char shown[PATH_MAX];
  ConsoleReportError("quendrix: QUENDRIX_REPORT: cannot create %s: %s",
                     InertText(ReportPath, shown, sizeof shown), ReportCause);
  return false;
}

// A settings file holds only settings, and a password only where no one else
// can read it.
static bool SettingsFilesUsable() {
  char file[PATH_MAX];
  char name[SETTING_NAME_SIZE];
  InertText(FileLineFile, file, sizeof file);
  InertText(FileLineName, name, sizeof name);
  char known[512];
  switch (FileLineState) {
    case FILE_LINE_BAD:
      ConsoleReportError(
          "quendrix: %s:%ld: not a setting; each line is NAME=value, a # comment or blank", file,
          static_cast<long>(FileLineNumber));
      return false;
    case FILE_LINE_UNKNOWN:
      ConsoleReportError("quendrix: %s:%ld: %s is no setting of quendrix; its settings are %s",
                         file, static_cast<long>(FileLineNumber), name,
                         KnownNames(known, sizeof known));
      return false;
    case FILE_LINE_PASSWORD_SEEN:
      ConsoleReportError(
          "quendrix: %s:%ld: QUENDRIX_PASSWORD is refused in a file that others can read; "
          "chmod go-rw %s",
          file, static_cast<long>(FileLineNumber), file);
      return false;
    default:
      return true;
  }
}

int16_t SettingsCheck(int16_t port, const char* updateFile) {
  if (!SettingsFilesUsable())
    return 0;
  WarnUnknownSettings();
  const int16_t ranks = static_cast<int16_t>(sizeof SETTINGS / sizeof SETTINGS[0]);
  for (int16_t rank = 1; rank <= ranks; ++rank) {
    for (const Setting& setting : SETTINGS) {
      if (setting.checkRank == rank && !setting.usable(port, updateFile))
        return 0;
    }
  }
  return 1;
}

const char* DefaultPassword() {
  return PasswordState == SETTING_REFUSED || PasswordState == SETTING_EMPTY ? nullptr : Password;
}

int16_t SystemLogWanted(const char** socketPath) {
  *socketPath = SystemLogPath[0] != '\0' ? SystemLogPath : nullptr;
  return SystemLogState == SETTING_SET && SystemLogPath[0] == '\0' ? 0 : 1;
}

int64_t IdentifiedMsAgo() {
  if (IdentifiedAtState != SETTING_SET)
    return -1;
  const int64_t ago = ClockMs() - IdentifiedAtMs;
  return ago >= 0 && ago <= IDENTIFIED_FRESH_MS ? ago : -1;
}

int16_t AllowedQuestions() {
  return Allowed;
}
