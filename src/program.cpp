#include "program.h"

#include <cstdio>
#include <cstring>

#include "console.h"
#include "files.h"
#include "inert_text.h"
#include "life_sign.h"
#include "parse.h"
#include "record.h"
#include "report.h"
#include "download.h"
#include "message.h"
#include "serial.h"
#include "settings.h"
#include "trace.h"
#include "wincheck.h"
#include "ymodem_header.h"

enum { DEFAULT_PORT = 2, LOWEST_PORT = 1, HIGHEST_PORT = 4 };

// Every argument that is not an option names the file; one that begins with
// "/" and holds a further "/" is an absolute path, not an option.
static bool IsFileNameArgument(const char* argument) {
  if (argument[0] != '/')
    return true;
  for (const char* c = argument + 1; *c != '\0'; ++c) {
    if (*c == '/')
      return true;
  }
  return false;
}

// Copies the name whole; false when it does not fit, since a cut name could
// denote another file.
static bool TakeFileName(const char* argument, char* fileName) {
  int32_t length = 0;
  for (; length < FILE_NAME_SIZE - 1 && argument[length] != '\0'; ++length)
    fileName[length] = argument[length];
  fileName[length] = '\0';
  return argument[length] == '\0';
}

static int16_t ParsePortOption(const char* argument, ProgramOptions* options) {
  uint16_t value = 0;
  int16_t valid = ParseDecimal(argument, 2, 1, 0, &value, nullptr, nullptr);
  options->Port = static_cast<int16_t>(value);
  if (!valid || options->Port < LOWEST_PORT || options->Port > HIGHEST_PORT)
    return PARAM_BAD_PORT;
  return PARAM_OK;
}

static int16_t ParseOption(const char* argument, ProgramOptions* options) {
  switch (argument[1]) {
    case '?':
      return PARAM_HELP;
    case 'C':
    case 'c':
      return ParsePortOption(argument, options);
    case 'F':
    case 'f':
    case 'Q':
    case 'q':
      return PARAM_OK;
    default:
      return PARAM_BAD_ARGUMENT;
  }
}

int16_t ParseParameters(int argc, char** argv, ProgramOptions* options) {
  options->Port = DEFAULT_PORT;
  options->FileName[0] = '\0';
  options->AccessCause[0] = '\0';
  options->Refused = nullptr;
  bool fileNameTaken = false;
  bool fileNameFits = true;
  for (int index = 1; index < argc; ++index) {
    const char* argument = argv[index];
    // Whole arguments that every Linux user types; no file is plausibly
    // named so, and ./--help still names one.
    if (std::strcmp(argument, "--help") == 0)
      return PARAM_HELP;
    if (std::strcmp(argument, "--version") == 0)
      return PARAM_VERSION;
    // A Linux user's option: refused with the way to write it.
    if (argument[0] == '-') {
      options->Refused = argument;
      return PARAM_BAD_ARGUMENT;
    }
    if (IsFileNameArgument(argument)) {
      options->Refused = argument;
      if (fileNameTaken)
        return PARAM_BAD_ARGUMENT;
      fileNameFits = TakeFileName(argument, options->FileName);
      fileNameTaken = true;
      continue;
    }
    options->Refused = argument;
    int16_t result = ParseOption(argument, options);
    if (result != PARAM_OK)
      return result;
  }
  options->Refused = nullptr;
  if (!fileNameTaken)
    return PARAM_NO_FILE;
  // A file the sender cannot send is refused here, before the adapter is
  // put into download mode for nothing.
  if (!fileNameFits) {
    std::snprintf(options->AccessCause, FILE_CAUSE_SIZE, "longer than the system's path limit");
    return PARAM_NO_ACCESS;
  }
  if (FileAccessReadWrite(options->FileName, options->AccessCause) != 0 ||
      YmodemFileSendable(options->FileName, options->AccessCause) != 0)
    return PARAM_NO_ACCESS;
  return PARAM_OK;
}

static const char* const USAGE_LINES[] = {
    "Terminal Adapter Firmware Update Utility.",
    "",
    "USAGE:  QUENDRIX [options] <filename>",
    "",
    "[options]",
    "",
    "  /Cn  COM port designation of the terminal adapter.",
    "       /C2 selects COM2, the default;",
    "       /C1, /C3 or /C4 selects COM1, COM3 or COM4.",
    "",
    "<filename>",
    "",
    "  The name of the Quendrix file to download to the terminal",
    "  adapter.  This file will usually have a \".QX\" file extension.",
    "",
    "EXAMPLE:  QUENDRIX  /c2  sample.qx",
};

// What the lines above cannot say on this system: how a COM port becomes a
// device, and which device each one names now.
static const char* const PORT_LINES[] = {
    "",
    "On this system COMn is the serial device that the environment variable",
    "QUENDRIX_COMn names, such as /dev/serial/by-id/... for a USB cable, or a",
    "port on a terminal server: rfc2217://HOST:PORT, rfc2217+tls://HOST:PORT",
    "(encrypted) or socket://HOST:PORT (raw TCP); without it, COM1 to COM4 are",
    "/dev/ttyS0 to /dev/ttyS3. The exit status tells what the adapter holds:",
    "  0  updated: it reports the file's revision, or cannot tell",
    "  1  failed, and it is unchanged in command mode: before download mode,",
    "     stopped with Escape before it, or a file it refused and answered after",
    "  2  a wrong command line or setting; nothing was opened",
    "  3  under Windows",
    "  4  declined at a question; nothing was sent",
    "  5  failed after it entered download mode: it may wait for a file;",
    "     run again",
    "  6  the file went through, but it reports another revision",
    "The serial devices now:",
};

static int16_t PortLine(int16_t port) {
  char variable[sizeof "QUENDRIX_COM1"];
  char device[FILE_NAME_SIZE];
  char shown[FILE_NAME_SIZE];
  PortSettingName(port, variable, sizeof variable);
  const int16_t source = PortDeviceName(port, device, sizeof device);
  const int number = PortComNumber(port);
  if (source == PORT_NAME_EMPTY_SETTING)
    return ConsolePrintf("  COM%d  no device: %s is set but empty\n", number, variable);
  InertText(device, shown, sizeof shown);
  if (source == PORT_NAME_SETTING)
    return ConsolePrintf("  COM%d  %s (set by %s)\n", number, shown, variable);
  return ConsolePrintf("  COM%d  %s (default)\n", number, shown);
}

int16_t usage() {
  int16_t written = 0;
  for (const char* line : USAGE_LINES)
    written = static_cast<int16_t>(written + ConsolePrintf("%s\n", line));
  for (const char* line : PORT_LINES)
    written = static_cast<int16_t>(written + ConsolePrintf("%s\n", line));
  for (int16_t port = COM1; port <= COM4; ++port)
    written = static_cast<int16_t>(written + PortLine(port));
  return static_cast<int16_t>(
      written + ConsolePrintf("See man quendrix; qxinfo ports lists the serial devices.\n"));
}

struct ExitOutcome {
  int16_t result;
  int status;
  const char* words;  // for the trace and the system log
};

static const ExitOutcome EXIT_OUTCOMES[] = {
    {DOWNLOAD_UPDATED, EXIT_UPDATED, "update completed"},
    {DOWNLOAD_DECLINED, EXIT_DECLINED, "update declined"},
    {DOWNLOAD_FAILED, EXIT_NOT_UPDATED, "update failed; the adapter is unchanged"},
    {DOWNLOAD_FAILED_IN_DOWNLOAD_MODE, EXIT_FAILED_IN_DOWNLOAD_MODE,
     "update failed; the adapter may wait in download mode"},
    {DOWNLOAD_OTHER_REVISION, EXIT_OTHER_REVISION,
     "update sent, but the adapter reports another revision"},
    {DOWNLOAD_TERMINATED, EXIT_TERMINATED,
     "stopped by a termination request before download mode; the adapter is unchanged"},
};

static int ExitStatusOf(int16_t result, const char** words) {
  const ExitOutcome* outcome = &EXIT_OUTCOMES[2];
  for (const ExitOutcome& entry : EXIT_OUTCOMES) {
    if (entry.result == result)
      outcome = &entry;
  }
  TraceRecord("%s", outcome->words);
  if (outcome->status == EXIT_FAILED_IN_DOWNLOAD_MODE)
    ConsoleReportError(
        "quendrix: the adapter may wait in download mode for a file: run quendrix again");
  RecordEnd(outcome->status, outcome->words);
  *words = outcome->words;
  return outcome->status;
}

// The argument that the command line cannot take, whole and inert.
static char ShownArgument[FILE_NAME_SIZE];

static const char* RefusedArgument(const ProgramOptions& options) {
  return InertText(options.Refused != nullptr ? options.Refused : "", ShownArgument,
                   sizeof ShownArgument);
}
// An option written as on Linux: the same with a slash, and the file name
// that an argument of this spelling would be.
static void RefuseDashOption(const ProgramOptions& options) {
  const char* rest = options.Refused;
  while (*rest == '-')
    ++rest;
  char shownRest[FILE_NAME_SIZE];
  const char* shown = RefusedArgument(options);
  ConsoleReportError(
      "quendrix: \"%s\" is no option; options begin with /: /%s (quendrix --help lists them); a "
      "file of that name is ./%s",
      shown, InertText(rest, shownRest, sizeof shownRest), shown);
}

// The end of the program's trace and its report, with the status it ends
// with and its words.
static int Finish(int status, const char* words) {
  TraceRecord("exit status %d", status);
  TraceClose();
  ReportEnd(status, words);
  return status;
}

static const char VERSION[] = "1.3";
static const char COMMAND_LINE_REFUSED[] = "the command line is refused; nothing was opened";

// What the report knows once the command line is read.
static void ReportCommandLine(int16_t parsed, const ProgramOptions& options) {
  SettingsOpenReport(options.FileName);
  ReportText(REPORT_QUENDRIX_VERSION, VERSION);
  RecordRunFile(options.FileName, parsed == PARAM_OK);
  if (parsed == PARAM_OK || parsed == PARAM_NO_ACCESS)
    RecordRunPort(options.Port);
}

int QuendrixMain(int argc, char** argv) {
  ProgramOptions options;
  SettingsRead();
  ConsolePrintf("QUENDRIX %s\n\n", VERSION);
  int status = EXIT_USAGE_ERROR;
  const char* words = COMMAND_LINE_REFUSED;
  const int16_t parsed = ParseParameters(argc, argv, &options);
  ReportCommandLine(parsed, options);
  switch (parsed) {
    case PARAM_OK:
      if (!SettingsCheck(options.Port, options.FileName)) {
        words = "a setting is refused; nothing was opened";
        break;
      }
      LifeSignsEnable(1);
      if (CheckWindows()) {
        Message(MSG_UNDER_WINDOWS, 0, nullptr);
        return Finish(EXIT_UNDER_WINDOWS, "refused under Windows");
      }
      status = ExitStatusOf(Download(&options), &words);
      break;
    case PARAM_HELP:
      usage();
      status = EXIT_UPDATED;
      words = "usage shown";
      break;
    case PARAM_VERSION:
      // The banner is the version line.
      return Finish(EXIT_UPDATED, "version shown");
    case PARAM_BAD_PORT:
      Message(MSG_INVALID_PORT, 0, nullptr);
      ConsoleReportError("quendrix: \"%s\" names no port; the ports are /C1 to /C4",
                         RefusedArgument(options));
      break;
    case PARAM_NO_ACCESS: {
      char shownName[FILE_NAME_SIZE];
      Message(MSG_FILE_INACCESSIBLE, 0, options.FileName);
      ConsoleReportError("quendrix: %s: %s", InertText(options.FileName, shownName, FILE_NAME_SIZE),
                         options.AccessCause);
      break;
    }
    case PARAM_NO_FILE:
      ConsolePrintf("You must specify a Quendrix file.  Use QUENDRIX /?  for help.\n");
      ConsoleReportError("quendrix: no update file is named; quendrix --help tells the usage");
      break;
    default:
      ConsolePrintf("Unknown parameter\n");
      usage();
      if (options.Refused != nullptr && options.Refused[0] == '-')
        RefuseDashOption(options);
      else if (options.Refused != nullptr && IsFileNameArgument(options.Refused))
        ConsoleReportError("quendrix: \"%s\" is a second file name; name one file",
                           RefusedArgument(options));
      else
        ConsoleReportError("quendrix: unknown parameter \"%s\"", RefusedArgument(options));
      break;
  }
  ConsolePrintf("\n");
  return Finish(status, words);
}
