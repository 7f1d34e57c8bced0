// Numbered messages, tones, line input and yes/no questions.
#ifndef QUENDRIX_MESSAGE_H
#define QUENDRIX_MESSAGE_H

#include <cstdint>

enum { TONE_PROMPT = 1, TONE_SUCCESS = 2, TONE_FAILURE = 3 };
// The numbered messages, named after what they tell.
enum {
  MSG_INVALID_PORT = 0,
  MSG_NOT_RESPONDING = 1,
  MSG_PARAMETER_INVALID = 2,
  MSG_FILE_INACCESSIBLE = 3,
  MSG_UNRECOGNIZED_PARAMETER = 4,
  MSG_NO_VERSION_IDENTIFIER = 5,
  MSG_NEWER_FIRMWARE = 6,
  MSG_SAME_FIRMWARE = 7,
  MSG_OTHER_PRODUCT = 8,
  MSG_REQUEST_REJECTED = 9,
  MSG_INCOMPATIBLE_METHOD = 10,
  MSG_TOO_MANY_RETRIES = 11,
  MSG_FILE_NOT_ACCEPTED = 12,
  MSG_COMPLETED = 13,
  MSG_PROCEEDING = 14,
  MSG_TRANSFER_DONE = 15,
  MSG_REINITIALIZING = 16,
  MSG_RESTART_DONE = 17,
  MSG_DEFAULT_PASSWORD = 18,
  MSG_NOT_READY = 19,
  MSG_UNDER_WINDOWS = 20,
  MESSAGE_COUNT = 21,
};

void Sing(int16_t kind);
int16_t Message(int16_t number, int16_t value, const char* text);

const char* ReadString();

// Prompt's answer from the keyboard; any other is a script's answer, shown
// as if typed.
enum { ANSWER_TYPED = 0 };
// The question shows on standard output, and where the user looks when that
// is no terminal: standard error when that is one, else the terminal the
// keys come from.
int16_t Prompt(const char* question, char scripted);

// The question after its reason, a numbered message without placeholders;
// both show where the user looks (see Prompt).
int16_t Question(int16_t reason, const char* question, char scripted);

// Whether the user watches standard error alone: standard output goes to a
// file or a pipe while standard error is a terminal. The questions and the
// transfer's progress are shown there too.
int16_t ScreenOnStandardError();

#endif
