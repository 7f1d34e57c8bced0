/*
 * Shows the numbered messages, plays the tones and puts the yes/no questions. Question prints a
 * message as the reason and hands over to Prompt, which writes the question, repeats it where the
 * user can see it, sounds a tone and takes the answer from ReadString or, for a script, from
 * ScriptedLine. Both leave the answer in the one static lineBuffer, so it holds only until the
 * next answer is taken.
 */
#include "message.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "inert_text.h"
#include "keyboard.h"
#include "speaker.h"
#include "timing.h"
#include "trace.h"

enum { TONE_MS = 100, TONE_PAUSE_MS = 30 };

struct ToneSequence {
  int16_t firstHertz;
  int16_t secondHertz;
};

// Indexed by kind - 1, so the rows must keep the order of the TONE_ constants.
static const ToneSequence TONE_SEQUENCES[] = {
    {270, 270},  // TONE_PROMPT
    {270, 480},  // TONE_SUCCESS
    {380, 100},  // TONE_FAILURE
};

// Blocks for 230 ms: two notes of 100 ms and a pause of 30 ms that keeps the equal notes of
// TONE_PROMPT apart. A kind outside the table makes no sound.
void Sing(int16_t kind) {
  if (kind < TONE_PROMPT || kind > TONE_FAILURE)
    return;
  const ToneSequence& sequence = TONE_SEQUENCES[kind - TONE_PROMPT];
  SpeakerOn(sequence.firstHertz);
  Delay(TONE_MS);
  SpeakerOff();
  Delay(TONE_PAUSE_MS);
  SpeakerOn(sequence.secondHertz);
  Delay(TONE_MS);
  SpeakerOff();
}

// Texts 1 to 4 are print formats; the others hold no placeholder.
static const char* const MESSAGE_TEXTS[MESSAGE_COUNT] = {
    "Invalid COM port designation.",
    "\nThe terminal adapter at COM%d is not responding.\n"
    "Check that it is powered on and connected to COM%d.\n\n"
    "If you are retrying a previous Quendrix attempt, please\n"
    "cycle the terminal adapter power off and then on.\n",
    "%s:  Parameter %d is invalid.\n",
    "%s:  File is inaccessible.\n",
    "%s:  File contains an unrecognized parameter.\nIt may not be a Quendrix file.\n",
    "The terminal adapter did not respond with a proper version identifier.\n"
    "Check that the terminal adapter is properly installed.\n",
    "The terminal adapter has a more recent version of firmware.\n",
    "The terminal adapter currently has the same version of firmware.\n",
    "The Quendrix file may not be meant for this terminal adapter.\n"
    "Before proceeding, refer to the text file provided with the\n"
    "Quendrix file for notes and special instructions.\n"
    "Proceeding could make your terminal adapter unusable.\n\n",
    "The terminal adapter has rejected the Quendrix request.\n",
    "Incompatible Quendrix protocol method.\nQuendrix was unsuccessful.\n",
    "There were too many error retries during Quendrix.\n"
    "Quendrix was unsuccessful.  Please try again.\n",
    "The terminal adapter did not accept the Quendrix file.\n"
    "Verify you are using the correct Quendrix file and try again.\n"
    "Quendrix was unsuccessful.\n",
    "Quendrix successfully completed.\n",
    "\nQuendrix will last a few minutes.  During this time please\n"
    "DO NOT turn off or re-boot your computer or terminal adapter.\n\n",
    "done.\n",
    "\nPlease wait while the terminal adapter reinitializes...",
    "done.\n",
    "Could not retrieve current Quendrix password.\n"
    "Setting the Quendrix password to the default password.\n",
    "The terminal adapter is not ready to Quendrix.\n"
    "Quendrix was unsuccessful.  Please try again.\n",
    "Please DO NOT run this program under Windows.\n"
    "  If running Windows 3.1 or 3.11, please exit Windows.\n"
    "  If running Windows 95, please shut down Windows and\n"
    "  restart the computer in MS-DOS mode.\n\n",
};

static const char PROCEEDING_TEXT[] = "Quendrix is proceeding...";

// The file name a message shows, made inert: it comes from outside.
static char shownName[PATH_MAX];

// Returns the result of the last ConsolePrintf, or 0 for a number outside the table. A text with
// placeholders needs its own case here, because the default case prints the text literally and
// ignores value and text.
int16_t Message(int16_t number, int16_t value, const char* text) {
  if (number < 0 || number >= MESSAGE_COUNT)
    return 0;
  TraceRecord("message %d", number);
  const char* format = MESSAGE_TEXTS[number];
  const char* name = InertText(text != nullptr ? text : "", shownName, sizeof shownName);
  switch (number) {
    case MSG_NOT_RESPONDING:
      Sing(TONE_FAILURE);
      return ConsolePrintf(format, value, value);
    case MSG_PARAMETER_INVALID:
      return ConsolePrintf(format, name, value);
    case MSG_FILE_INACCESSIBLE:
    case MSG_UNRECOGNIZED_PARAMETER:
      return ConsolePrintf(format, name);
    case MSG_PROCEEDING:
      ConsolePrintf("%s", format);
      return ConsolePrintf("%s", PROCEEDING_TEXT);
    default:
      return ConsolePrintf("%s", format);
  }
}

enum { LINE_SIZE = 80 };

static char lineBuffer[LINE_SIZE];

// The echo of Enter, which ends the answer's line.
static void EchoEnter() {
  ConsolePutChar('\r');
  ConsolePutChar('\n');
}

// Reads one line with its own echo and editing. Input that was already waiting is dropped first,
// so a key typed ahead does not answer the question. Escape ends the line as Enter does and keeps
// what was typed; a line feed also ends it, but is stored as its last character.
const char* ReadString() {
  int16_t count = 0;
  int16_t key = 0;
  ConsoleDiscardInput();
  ConsoleFlush();
  for (;;) {
    key = GetKey();
    // An extended key takes two reads, the marker and then a scan code. The second is read even
    // for a key that is ignored, or it would pass for a typed character on the next turn.
    if (key == KEY_EXTENDED) {
      if (GetKey() != SCAN_LEFT_ARROW)
        continue;
      key = KEY_BACKSPACE;
    }
    if (key == KEY_BACKSPACE) {
      if (count > 0) {
        ConsolePrintf("\b \b");
        --count;
      }
    } else if (key != KEY_ENTER && key != KEY_ESCAPE) {
      lineBuffer[count++] = static_cast<char>(key);
      ConsolePrintf("%c", key);
    }
    // The line also ends by itself after 79 characters, which leaves the last of the 80 bytes for
    // the terminator.
    if (key == KEY_ENTER || key == KEY_LINE_FEED || key == KEY_ESCAPE || count == LINE_SIZE - 1)
      break;
  }
  ConsoleDiscardInput();
  ConsoleFlush();
  // The echo of a line feed has already moved to the next line.
  if (key == KEY_ENTER)
    EchoEnter();
  lineBuffer[count] = '\0';
  return lineBuffer;
}

// A script's answer, typed as a user would: the key, then Enter.
static const char* ScriptedLine(char answer) {
  ConsolePrintf("%c", answer);
  EchoEnter();
  lineBuffer[0] = answer;
  lineBuffer[1] = '\0';
  return lineBuffer;
}

int16_t ScreenOnStandardError() {
  return !ConsoleIsTerminal(CONSOLE_OUTPUT) && ConsoleIsTerminal(CONSOLE_ERROR);
}

// Where a question shows besides standard output, when the user cannot see
// that: on standard error, or on the terminal the keys come from when both
// outputs go elsewhere, so that a run with its output in a log never waits
// on a blank screen.
enum { ASIDE_NONE = 0, ASIDE_ERROR = 1, ASIDE_TERMINAL = 2 };

// With both outputs in a log and the keys on a terminal this gives ASIDE_TERMINAL; with no
// terminal at all it gives ASIDE_NONE.
static int16_t QuestionAside() {
  if (ConsoleIsTerminal(CONSOLE_OUTPUT))
    return ASIDE_NONE;
  if (ConsoleIsTerminal(CONSOLE_ERROR))
    return ASIDE_ERROR;
  return ConsoleIsTerminal(CONSOLE_INPUT) ? ASIDE_TERMINAL : ASIDE_NONE;
}

static void ShowAside(int16_t aside, const char* text) {
  if (aside == ASIDE_ERROR)
    ConsoleNotice("%s", text);
  else if (aside == ASIDE_TERMINAL)
    ConsoleTerminalNotice("%s", text);
}

int16_t Prompt(const char* question, char scripted) {
  const int16_t aside = QuestionAside();
  ConsolePrintf("%s (Y/N) ", question);
  // The fixed text takes 17 characters, so 94 characters of the question fit in the 112 bytes. A
  // longer one is cut here, but standard output shows it whole.
  char shownQuestion[LINE_SIZE + 32];
  std::snprintf(shownQuestion, sizeof shownQuestion, "quendrix: %s (Y/N) ", question);
  ShowAside(aside, shownQuestion);
  Sing(TONE_PROMPT);
  const char* answer = scripted == ANSWER_TYPED ? ReadString() : ScriptedLine(scripted);
  char shown[LINE_SIZE + 1];
  // The size given is one byte less than the array, which leaves room for the newline. The aside
  // needs that newline; the trace does not, so it is taken off again below.
  InertText(answer, shown, LINE_SIZE);
  std::strcat(shown, "\n");
  ShowAside(aside, shown);
  shown[std::strlen(shown) - 1] = '\0';
  TraceRecord("question: %s answer: %s (%s)", question, shown,
              scripted == ANSWER_TYPED ? "typed" : "scripted");
  // Only the first character counts: "yes" gives 1, while an empty line, from Enter or Escape
  // alone, gives 0.
  return (answer[0] == 'Y' || answer[0] == 'y') ? 1 : 0;
}

// The reason must lie from 0 to MESSAGE_COUNT - 1, since it also indexes the table directly for
// the aside.
int16_t Question(int16_t reason, const char* question, char scripted) {
  Message(reason, 0, nullptr);
  ShowAside(QuestionAside(), MESSAGE_TEXTS[reason]);
  return Prompt(question, scripted);
}
