#include "message.h"

#include <climits>

#include "console.h"
#include "inert_text.h"
#include "keyboard.h"
#include "speaker.h"
#include "timing.h"

enum { TONE_MS = 100, TONE_PAUSE_MS = 30 };

struct ToneSequence {
  int16_t firstHertz;
  int16_t secondHertz;
};

static const ToneSequence TONE_SEQUENCES[] = {
    {270, 270},  // TONE_PROMPT
    {270, 480},  // TONE_SUCCESS
    {380, 100},  // TONE_FAILURE
};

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

int16_t Message(int16_t number, int16_t value, const char* text) {
  if (number < 0 || number >= MESSAGE_COUNT)
    return 0;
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

const char* ReadString() {
  int16_t count = 0;
  int16_t key = 0;
  ConsoleDiscardInput();
  ConsoleFlush();
  for (;;) {
    key = GetKey();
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
    if (key == KEY_ENTER || key == KEY_LINE_FEED || key == KEY_ESCAPE || count == LINE_SIZE - 1)
      break;
  }
  ConsoleDiscardInput();
  ConsoleFlush();
  // The echo of a line feed has already moved to the next line.
  if (key == KEY_ENTER) {
    ConsolePutChar('\r');
    ConsolePutChar('\n');
  }
  lineBuffer[count] = '\0';
  return lineBuffer;
}

int16_t Prompt(const char* question) {
  ConsolePrintf("%s (Y/N) ", question);
  Sing(TONE_PROMPT);
  const char* answer = ReadString();
  return (answer[0] == 'Y' || answer[0] == 'y') ? 1 : 0;
}
