// The update procedure: from the file's header through the adapter's dialogue
// and the transfer to its restart. Every way out after the port was opened
// closes it exactly once. Also the firmware versions it compares and the
// Ctrl-Break shut-out around the transfer.
#include "download.h"

#include <cstring>

#include "console.h"
#include "dos.h"
#include "inert_text.h"
#include "keyboard.h"
#include "life_sign.h"
#include "message.h"
#include "modem.h"
#include "outcome.h"
#include "parmfile.h"
#include "record.h"
#include "secret.h"
#include "settings.h"
#include "timing.h"
#include "trace.h"
#include "transfer_stop.h"
#include "update_file.h"

// The ranking looks at no more than the first four letters.
enum { RANKED_LETTERS = 4, ABSENT = -1 };

static bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

static bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Reads the digit run at *text and moves behind it; the value is kept to
// 16 bits, as the version fields are.
static int16_t ReadDigitRun(const char** text) {
  uint16_t value = 0;
  for (; IsDigit(**text); ++*text)
    value = static_cast<uint16_t>(value * 10u + static_cast<uint16_t>(**text - '0'));
  return static_cast<int16_t>(value);
}

int16_t ConvertVersionString(const char* text, VersionId* version) {
  version->number = ABSENT;
  version->letterRank = ABSENT;
  version->pointNumber = ABSENT;

  while (*text == ' ' || *text == '\t')
    ++text;
  version->number = ReadDigitRun(&text);

  char letters[RANKED_LETTERS + 1] = {};
  int16_t letterCount = 0;
  for (; *text != '\0'; ++text) {
    if (IsDigit(*text)) {
      version->pointNumber = ReadDigitRun(&text);
      break;
    }
    if (IsLetter(*text) && letterCount < RANKED_LETTERS)
      letters[letterCount++] = UpperCase(*text);
  }

  bool pointAbsent = version->pointNumber == ABSENT;
  if (letters[0] == 'N' && letters[1] == 'R') {
    version->letterRank = 0;
    if (pointAbsent && letters[2] == 'P' && letters[3] == 'T')
      version->pointNumber = 0;
  } else if (letters[0] != 'P' || letters[1] != 'T') {
    // A "PT" part keeps the rank -1; an empty part ranks as its terminator,
    // 0 - 64.
    version->letterRank = static_cast<int16_t>(letters[0] - 64);
    if (pointAbsent && letters[1] == 'P' && letters[2] == 'T')
      version->pointNumber = 0;
  }
  return 1;
}

static int16_t Order(int16_t first, int16_t second) {
  if (first < second)
    return -1;
  return first > second ? 1 : 0;
}

int16_t CompareVersionStrings(const VersionId* first, const VersionId* second) {
  int16_t order = Order(first->number, second->number);
  if (order != 0)
    return order;
  order = Order(first->letterRank, second->letterRank);
  if (order != 0)
    return order;
  if (first->pointNumber == ABSENT && second->pointNumber >= 0)
    return 1;
  if (second->pointNumber == ABSENT && first->pointNumber >= 0)
    return -1;
  return Order(first->pointNumber, second->pointNumber);
}

static const char METHOD_TEXT[] = "QUENDRIX YG";
static const int16_t METHOD_LENGTH = 11;
static const char LABEL_PRODUCT[] = "ISDN PRODUCT NAME:";
static const char LABEL_REVISION[] = "SOFTWARE REVISION:";
static const int16_t LABEL_LENGTH = 18;
static const int16_t ADAPTER_PROFILE = 1;

static int16_t SavedBreakCheck = 0;

// Whether the adapter may have gone into download mode during this run: the
// start command went out and was not refused, or the adapter was found
// waiting for a file. A failure from then on may leave it waiting.
static bool DownloadModeEntered = false;

static const char NOTHING_SENT_NOTE[] = "quendrix: interrupted; nothing was sent";

static void EnterDownloadMode(bool entered) {
  DownloadModeEntered = entered;
  ConsoleSetEndNote(entered ? "quendrix: interrupted; no file was sent, but the adapter may wait "
                              "for one: run quendrix again"
                            : NOTHING_SENT_NOTE);
}

// Whether text begins with the length characters of prefix, ignoring the case
// of letters; a shorter text does not.
static int16_t BeginsWith(const char* text, const char* prefix, int16_t length) {
  for (int16_t i = 0; i < length; ++i) {
    if (text[i] == '\0' || UpperCase(text[i]) != UpperCase(prefix[i]))
      return 0;
  }
  return 1;
}

static int16_t SameText(const char* first, const char* second) {
  size_t length = std::strlen(first);
  return length == std::strlen(second) && BeginsWith(first, second, static_cast<int16_t>(length));
}

static void CopyText(char* destination, const char* source) {
  int16_t i = 0;
  for (; i < TEXT_SIZE - 1 && source[i] != '\0'; ++i)
    destination[i] = source[i];
  destination[i] = '\0';
}

int16_t MethodSupported(const char* text) {
  return BeginsWith(text, METHOD_TEXT, METHOD_LENGTH);
}

void Uninterruptable(int16_t flag) {
  if (flag != 0) {
    SavedBreakCheck = DosGetBreakCheck();
    DosSetBreakCheck(0);
    DosSetBreakHandler(newctrlbreak);
  } else {
    DosSetBreakCheck(SavedBreakCheck);
  }
}

int16_t newctrlbreak() {
  ModemNoteBreak();
  return 1;
}

// An Escape typed, or a termination asked for, before the download-start
// command stops the run before it: each wait of the dialogue ends, and no
// command goes out but the factory reset of a declined update, so the
// adapter keeps its password. Keys typed ahead on a terminal are dropped by
// the next question anyway; from a pipe they may be its answers, so only a
// terminal is watched.
static bool DialogueWatched = false;
static bool EscapeTyped = false;

static void WatchDialogue(bool watched) {
  DialogueWatched = watched;
  DialogueStopWatch(watched);
}

static bool StopAsked() {
  if (!DialogueWatched)
    return false;
  if (!EscapeTyped && ConsoleIsTerminal(CONSOLE_INPUT) && EscapeAmongKeys() != 0)
    EscapeTyped = true;
  return EscapeTyped || TransferStopRequested();
}

static int16_t StopRun() {
  ModemClose();
  if (!EscapeTyped) {
    ConsoleReportError("%s", NOTHING_SENT_NOTE);
    return DOWNLOAD_TERMINATED;
  }
  ConsoleReportError("quendrix: stopped with Escape; nothing was sent");
  return DOWNLOAD_FAILED;
}

// The dialogue's result while it goes on.
enum { DIALOGUE_GOES_ON = -2 };

static int16_t StopBeforeDownloadMode() {
  return StopAsked() ? StopRun() : static_cast<int16_t>(DIALOGUE_GOES_ON);
}

static int16_t GiveUp(int16_t port) {
  // The wait ended for the stop, not for the adapter.
  if (StopAsked())
    return StopRun();
  Message(MSG_NOT_RESPONDING, port, nullptr);
  OutcomeNoAnswer(port);
  // Its requests for a file say that it waits in download mode.
  if (ModemHeard() == MODEM_HEARD_REQUESTS)
    EnterDownloadMode(true);
  // A line that is gone takes no reset either.
  if (ModemLineGone())
    ModemRelease();
  else
    ModemClose();
  return 0;
}

static int16_t CloseWith(int16_t message) {
  Message(message, 0, nullptr);
  ModemClose();
  return 0;
}

static void ClearProgressLine() {
  GotoXY(1, WhereY());
  ClearToEndOfLine();
}

// Nothing more is tried on a line that is gone (a pulled cable, a closed
// connection).
static int16_t PrepareAdapter() {
  if (ModemLineGone())
    return 0;
  ModemCommand(CMD_PREPARE, nullptr);
  for (int16_t left = 2;; --left) {
    if (ModemResponse(nullptr, 0) == MR_OK)
      return 1;
    Delay(500);
    if (left == 0 || StopAsked() || ModemLineGone())
      return 0;
  }
}

// An adapter left in the middle of a batch by a run that was killed waits
// for block data, sends nothing and takes the command for more of it, so it
// is never seen by the first probe. The cancel sequence brings it back to
// its commands; an adapter that answers at once never sees it.
static int16_t PrepareAnyAdapter() {
  if (PrepareAdapter())
    return 1;
  if (StopAsked() || ModemLineGone())
    return 0;
  ModemCancelReceiver();
  return PrepareAdapter();
}

// A counted wait for the adapter's answer: before every read an optional
// command and a pause; silent reads are counted against an allowance that is
// tested before it is decreased.
struct AnswerWait {
  int16_t command;  // sent before every read, 0 for none
  int32_t pauseMs;
  int16_t silentLeft;
  // Both on the port's clock, which leaves out what its carrier spends on
  // itself (a reconnect, a server's telnet commands): the adapter's time.
  int64_t textUntilMs;  // text lines taken before then; later ones count as silence
  int64_t untilMs;      // no read begins after it; 0: no limit
  const char* shownAs;  // the wait's sign of life, null for none
  int64_t startMs;
};

// Text lines neither end a wait nor count, so an adapter that answers every
// read with one (its YMODEM-g requests, once it has gone into download mode
// unseen) would hold the program for ever. They are taken for as long as the
// wait's silent reads alone could last, which no answer of the dialogue
// comes near, however many lines it has; after that they count as silence.
static AnswerWait StartWait(int16_t command, int32_t pauseMs, int16_t silentLeft) {
  const int64_t silentMs = int64_t{silentLeft + 1} * (pauseMs + MODEM_RESPONSE_LIMIT_MS);
  return AnswerWait{command, pauseMs, silentLeft, ModemClockMs() + silentMs, 0, nullptr, ClockMs()};
}

// The next answer that is not a silent read, or MR_NONE once the allowance is spent.
static int16_t NextAnswer(AnswerWait* wait, char* line) {
  for (;;) {
    if ((wait->untilMs != 0 && ModemClockMs() >= wait->untilMs) || StopAsked())
      return MR_NONE;
    if (wait->command != 0)
      ModemCommand(wait->command, nullptr);
    Delay(wait->pauseMs);
    int16_t result = ModemResponse(line, TEXT_SIZE);
    if (result == MR_TEXT && ModemClockMs() >= wait->textUntilMs)
      result = MR_NONE;
    if (result != MR_NONE)
      return result;
    if (wait->silentLeft == 0)
      return MR_NONE;
    --wait->silentLeft;
    if (wait->shownAs != nullptr)
      LifeSignWaited(wait->shownAs, static_cast<int32_t>((ClockMs() - wait->startMs) / 1000));
  }
}

// Copies what follows the label, past its blanks and tabs, when line carries it.
static int16_t TakeLabelled(const char* line, const char* label, char* value) {
  if (!BeginsWith(line, label, LABEL_LENGTH))
    return 0;
  const char* rest = line + LABEL_LENGTH;
  while (*rest == ' ' || *rest == '\t')
    ++rest;
  CopyText(value, rest);
  return 1;
}

// MR_OK once identified, MR_ERROR when refused, MR_NONE when silent or once
// limitMs has passed (0: no limit); pauseMs before every read.
static int16_t IdentifyPaced(char* product, char* revision, int32_t pauseMs, int32_t limitMs) {
  char line[TEXT_SIZE];
  AnswerWait wait = StartWait(0, pauseMs, 2);
  if (limitMs > 0)
    wait.untilMs = ModemClockMs() + limitMs;
  ModemCommand(CMD_IDENTIFY, nullptr);
  for (;;) {
    int16_t result = NextAnswer(&wait, line);
    if (result == MR_OK || result == MR_ERROR || result == MR_NONE)
      return result;
    if (result == MR_TEXT && !TakeLabelled(line, LABEL_PRODUCT, product))
      TakeLabelled(line, LABEL_REVISION, revision);
  }
}

int16_t IdentifyAdapter(char* product, char* revision) {
  return IdentifyPaced(product, revision, 50, 0);
}

// The question asked after its reason, or answered by the setting without
// waiting; asked collects the questions of the run, which a decline names.
static int16_t Ask(int16_t question, int16_t reason, const char* text, int16_t* asked) {
  const int16_t allowed = AllowedQuestions();
  char scripted = ANSWER_TYPED;
  if (allowed >= 0)
    scripted = (allowed & question) != 0 ? 'y' : 'n';
  *asked = static_cast<int16_t>(*asked | question);
  const int16_t yes = Question(reason, text, scripted);
  RecordQuestion(question, yes, scripted == ANSWER_TYPED);
  if (yes)
    return 1;
  OutcomeDeclined(*asked);
  return 0;
}

int16_t UpdateQuestions(const char* adapterProduct, const VersionId* adapterVersion,
                        const char* fileProduct, const VersionId* fileVersion) {
  int16_t questions = SameText(adapterProduct, fileProduct) ? 0 : QUESTION_OTHER;
  switch (CompareVersionStrings(adapterVersion, fileVersion)) {
    case 1:
      return static_cast<int16_t>(questions | QUESTION_OLDER);
    case 0:
      return static_cast<int16_t>(questions | QUESTION_SAME);
    default:
      return questions;
  }
}

static int16_t ConfirmUpdate(const char* adapterProduct, const VersionId* adapterVersion,
                             const char* fileProduct, const VersionId* fileVersion) {
  const int16_t questions =
      UpdateQuestions(adapterProduct, adapterVersion, fileProduct, fileVersion);
  int16_t asked = 0;
  if ((questions & QUESTION_OTHER) != 0 &&
      !Ask(QUESTION_OTHER, MSG_OTHER_PRODUCT, "Do you wish to Quendrix this version anyway?",
           &asked))
    return 0;
  if ((questions & QUESTION_OLDER) != 0)
    return Ask(QUESTION_OLDER, MSG_NEWER_FIRMWARE,
               "Do you wish to Quendrix the earlier version anyway?", &asked);
  if ((questions & QUESTION_SAME) != 0)
    return Ask(QUESTION_SAME, MSG_SAME_FIRMWARE, "Proceed with Quendrix anyway?", &asked);
  return 1;
}

// 1 when the adapter told its password, which is then in password.
static int16_t ReadPassword(char* password) {
  char line[TEXT_SIZE];
  AnswerWait wait = StartWait(0, 500, 2);
  password[0] = '\0';
  ModemCommand(CMD_QUERY_PASSWORD, nullptr);
  int16_t told = 0;
  for (;;) {
    int16_t result = NextAnswer(&wait, line);
    if (result == MR_OK) {
      told = password[0] != '\0';
      break;
    }
    if (result == MR_ERROR || result == MR_NONE)
      break;
    if (result == MR_TEXT)
      CopyText(password, line);
  }
  WipeSecret(line, sizeof line);
  return told;
}

static int16_t SetDefaultPassword(char* password) {
  char line[TEXT_SIZE];
  AnswerWait wait = StartWait(0, 500, 4);
  const char* setting = DefaultPassword();
  Message(MSG_DEFAULT_PASSWORD, 0, nullptr);
  if (setting == nullptr)
    return 0;
  CopyText(password, setting);
  ModemCommand(CMD_SET_PASSWORD, password);
  int16_t result;
  do {
    result = NextAnswer(&wait, line);
  } while (result != MR_OK && result != MR_NONE);
  WipeSecret(line, sizeof line);  // the echo of the command
  return result == MR_OK;
}

// MR_READY with the last text line in reply, MR_ERROR, or MR_NONE when silent.
static int16_t StartDownloadMode(const char* password, char* reply) {
  char line[TEXT_SIZE];
  char argument[TEXT_SIZE + 2];  // a password of 79 characters between its quotes
  AnswerWait wait = StartWait(0, 50, 4);
  argument[0] = '\'';
  std::strcpy(argument + 1, password);
  std::strcat(argument, "'");
  // Once the command is out, an answer lost on the line leaves the adapter
  // in download mode unseen; only a refusal says that it stayed as it was.
  EnterDownloadMode(true);
  ModemCommand(CMD_START_DOWNLOAD, argument);
  WipeSecret(argument, sizeof argument);
  for (;;) {
    int16_t result = NextAnswer(&wait, line);
    if (result == MR_ERROR)
      EnterDownloadMode(false);
    if (result == MR_READY || result == MR_ERROR || result == MR_NONE) {
      WipeSecret(line, sizeof line);  // the echo of the command
      return result;
    }
    if (result == MR_TEXT)
      CopyText(reply, line);
  }
}

static int16_t AwaitReceiver() {
  for (int16_t left = 2;; --left) {
    if (ModemCheckTransfer() == MR_RECEIVER_WAITING)
      return 1;
    if (left == 0)
      return 0;
  }
}

// Converse's result when the adapter waits for the file; its others are
// Download's, after it closed the port.
enum { CONVERSE_READY = -1 };

// The dialogue that brings an adapter into download mode.
static int16_t Converse(const ProgramOptions* options, const char* fileProduct,
                        const VersionId* fileVersion) {
  char adapterProduct[TEXT_SIZE] = "";
  char adapterRevision[TEXT_SIZE] = "";
  char startReply[TEXT_SIZE] = "";
  char password[TEXT_SIZE];
  VersionId adapterVersion;

  int16_t stopped = StopBeforeDownloadMode();
  if (stopped != DIALOGUE_GOES_ON)
    return stopped;
  if (!PrepareAnyAdapter())
    return GiveUp(options->Port);
  if ((stopped = StopBeforeDownloadMode()) != DIALOGUE_GOES_ON)
    return stopped;
  switch (IdentifyAdapter(adapterProduct, adapterRevision)) {
    case MR_ERROR:
      CloseWith(MSG_NO_VERSION_IDENTIFIER);
      OutcomeNoIdentification();
      return DOWNLOAD_FAILED;
    case MR_NONE:
      return GiveUp(options->Port);
    default:
      break;
  }
  RecordBefore(adapterProduct, adapterRevision);
  ClearProgressLine();
  // What the adapter said is shown inert: its bytes cannot drive the terminal.
  char shownProduct[TEXT_SIZE];
  char shownRevision[TEXT_SIZE];
  ConsolePrintf("Terminal adapter (COM%d):\n", options->Port);
  ConsolePrintf("  %s\n  %s\n\n", InertText(adapterProduct, shownProduct, TEXT_SIZE),
                InertText(adapterRevision, shownRevision, TEXT_SIZE));
  ConvertVersionString(adapterRevision, &adapterVersion);
  if ((stopped = StopBeforeDownloadMode()) != DIALOGUE_GOES_ON)
    return stopped;
  // A wait for an answer typed lasts as long as the user takes, so a
  // termination meanwhile ends the program at once, as at other times.
  WatchDialogue(false);
  const int16_t confirmed =
      ConfirmUpdate(adapterProduct, &adapterVersion, fileProduct, fileVersion);
  WatchDialogue(true);
  if (!confirmed) {
    ModemClose();
    return DOWNLOAD_DECLINED;
  }
  if ((stopped = StopBeforeDownloadMode()) != DIALOGUE_GOES_ON)
    return stopped;
  // A device that went away takes no password either.
  const int16_t told = ReadPassword(password);
  if (!told && ModemLineGone()) {
    WipeSecret(password, sizeof password);
    return GiveUp(options->Port);
  }
  if (!told) {
    if ((stopped = StopBeforeDownloadMode()) != DIALOGUE_GOES_ON)
      return stopped;
    if (!SetDefaultPassword(password)) {
      WipeSecret(password, sizeof password);
      return GiveUp(options->Port);
    }
  }
  // A termination from now on may find the adapter in download mode, and
  // ends the program at once; an Escape waits for the transfer.
  DialogueStopWatch(false);
  if ((stopped = StopBeforeDownloadMode()) != DIALOGUE_GOES_ON) {
    WipeSecret(password, sizeof password);
    return stopped;
  }
  DialogueWatched = false;
  const int16_t started = StartDownloadMode(password, startReply);
  WipeSecret(password, sizeof password);
  switch (started) {
    case MR_ERROR:
      CloseWith(MSG_REQUEST_REJECTED);
      OutcomeRequestRejected();
      return DOWNLOAD_FAILED;
    case MR_NONE:
      return GiveUp(options->Port);
    default:
      break;
  }
  if (!MethodSupported(startReply)) {
    CloseWith(MSG_INCOMPATIBLE_METHOD);
    OutcomeAdapterMethod(startReply);
    return DOWNLOAD_FAILED;
  }
  if (!AwaitReceiver()) {
    CloseWith(MSG_NOT_READY);
    OutcomeNotReady();
    return DOWNLOAD_FAILED;
  }
  return CONVERSE_READY;
}

// Whether a line holds the receiver's cancel: two CAN in a row.
static bool CarriesCancel(const char* line) {
  for (; line[0] != '\0'; ++line) {
    if (line[0] == static_cast<char>(YMODEM_CAN) && line[1] == static_cast<char>(YMODEM_CAN))
      return true;
  }
  return false;
}

// The second identification, after the restart, tells which firmware runs
// now: DOWNLOAD_UPDATED when it is the file's or cannot be told. It is no
// step of the procedure, so it costs no more than its answer: each line is
// read as it arrives, and no read begins after one read's limit.
enum { RUNNING_FIRMWARE_LIMIT_MS = 2500 };
// How long the line must have been quiet before that identification.
enum { QUIET_LINE_MS = 300 };

static int16_t IdentifyAfterRestart(const char* fileVersionText, const VersionId* fileVersion) {
  char product[TEXT_SIZE] = "";
  char revision[TEXT_SIZE] = "";
  // The restart poll's last attention commands may still have answers
  // waiting, or on their way over a network.
  const int32_t failures = ModemLineFailures();
  ModemAwaitQuiet(QUIET_LINE_MS, RUNNING_FIRMWARE_LIMIT_MS);
  const int16_t identified = IdentifyPaced(product, revision, 0, RUNNING_FIRMWARE_LIMIT_MS);
  if (identified == MR_OK)
    RecordAfter(revision);
  const int16_t lineLost = ModemLineFailures() != failures ? 1 : 0;
  return OutcomeUpdated(identified, lineLost, product, revision, fileVersionText, fileVersion)
             ? DOWNLOAD_UPDATED
             : DOWNLOAD_OTHER_REVISION;
}

static int16_t AwaitRestart(int16_t port, const char* fileVersionText,
                            const VersionId* fileVersion) {
  char line[TEXT_SIZE];
  AnswerWait wait = StartWait(CMD_ATTENTION, 1000, 20);
  wait.shownAs = "waiting for the adapter's restart";
  Message(MSG_REINITIALIZING, 0, nullptr);
  int16_t result;
  bool cancelled = false;
  do {
    result = NextAnswer(&wait, line);
    // The sender awaits no answer to the end of the batch, so a receiver that
    // refused it says so only now: it did not take the file, whatever it
    // answers next.
    cancelled = result == MR_TEXT && CarriesCancel(line);
    if (cancelled)
      result = MR_ERROR;
  } while (result != MR_OK && result != MR_ERROR && result != MR_NONE);
  LifeSignErase();
  Message(MSG_RESTART_DONE, 0, nullptr);
  int16_t outcome = DOWNLOAD_FAILED;
  if (result == MR_OK) {
    RecordStep("restarted");
    Message(MSG_COMPLETED, 0, nullptr);
    Sing(TONE_SUCCESS);
    outcome = IdentifyAfterRestart(fileVersionText, fileVersion);
  } else {
    if (result == MR_ERROR) {
      Message(MSG_FILE_NOT_ACCEPTED, 0, nullptr);
      // ERROR to an attention command comes from its command mode, with the
      // firmware it had; a receiver's cancel does not show where it went.
      if (!cancelled)
        EnterDownloadMode(false);
      OutcomeImageRefused(!cancelled);
    } else {
      Message(MSG_NOT_RESPONDING, port, nullptr);
      OutcomeImageUnanswered();
    }
    Sing(TONE_FAILURE);
  }
  ModemClose();
  return outcome;
}

static int16_t RefuseFile(int16_t message, const char* fileName, const UpdateFileHeader* header) {
  Message(message, header->result, fileName);
  OutcomeFileRefused(fileName, header->cause);
  return DOWNLOAD_FAILED;
}

static int16_t UpdateSteps(const ProgramOptions* options) {
  UpdateFileHeader file;
  const int16_t verdict = ReadUpdateFile(options->FileName, &file);
  if (file.result != PARM_RESULT_READ)
    return RefuseFile(verdict, options->FileName, &file);
  const char* product = file.product;
  const char* version = file.version;
  RecordFileHeader(product, version);
  VersionId fileVersion;
  ConvertVersionString(version, &fileVersion);
  // So is what the file and its name hold.
  char shownName[FILE_NAME_SIZE];
  char shownProduct[TEXT_SIZE];
  char shownVersion[TEXT_SIZE];
  ConsolePrintf("Quendrix file (%s):\n  %s\n  %s\n\n",
                InertText(options->FileName, shownName, FILE_NAME_SIZE),
                InertText(product, shownProduct, TEXT_SIZE),
                InertText(version, shownVersion, TEXT_SIZE));
  TraceRecord("file %s: method %s, product %s, version %s", options->FileName, file.method, product,
              version);
  if (verdict != UPDATE_FILE_TAKEN)
    return RefuseFile(verdict, options->FileName, &file);

  ConsolePrintf("Reading terminal adapter parameters...");
  if (!ModemOpen(ADAPTER_PROFILE, options->Port)) {
    Sing(TONE_FAILURE);
    Message(MSG_NOT_RESPONDING, options->Port, nullptr);
    return 0;
  }
  RecordPortOpened(options->Port);
  // An adapter that answers the probe at once is taken for one that already
  // waits for a file, and so is in download mode. One that a caller holding
  // the port has just found in command mode is not listened to again.
  const int64_t identifiedMsAgo = IdentifiedMsAgo();
  if (identifiedMsAgo >= 0) {
    TraceRecord("identified by the caller %ld ms before: no first probe",
                static_cast<long>(identifiedMsAgo));
    ModemDiscardInput();
  }
  if (identifiedMsAgo < 0 && ModemCheckTransfer() != MR_NONE) {
    EnterDownloadMode(true);
  } else {
    WatchDialogue(true);
    const int16_t dialogue = Converse(options, product, &fileVersion);
    WatchDialogue(false);
    if (dialogue != CONVERSE_READY)
      return dialogue;
  }

  RecordStep("download_mode");
  ClearProgressLine();
  Message(MSG_PROCEEDING, 0, nullptr);
  Uninterruptable(1);
  int16_t sent = ModemTransfer(options->FileName);
  Uninterruptable(0);
  if (sent)
    RecordStep("transferred");
  if (sent)
    ConsoleSetEndNote(
        "quendrix: interrupted during the adapter's restart; the file was sent whole; give the "
        "adapter a minute before you cycle its power");
  Message(MSG_TRANSFER_DONE, 0, nullptr);
  if (!sent) {
    Message(MSG_TOO_MANY_RETRIES, 0, nullptr);
    OutcomeTransferFailed();
    Sing(TONE_FAILURE);
    ModemClose();
    return 0;
  }
  return AwaitRestart(options->Port, version, &fileVersion);
}

int16_t Download(const ProgramOptions* options) {
  RecordBegin();
  EnterDownloadMode(false);
  EscapeTyped = false;
  const int16_t result = UpdateSteps(options);
  if (result == DOWNLOAD_FAILED && DownloadModeEntered)
    return DOWNLOAD_FAILED_IN_DOWNLOAD_MODE;
  return result;
}
