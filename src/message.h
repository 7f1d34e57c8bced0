// Numbered messages, tones, line input and yes/no questions.
#ifndef QUENDRIX_MESSAGE_H
#define QUENDRIX_MESSAGE_H

#include <cstdint>

enum { TONE_PROMPT = 1, TONE_SUCCESS = 2, TONE_FAILURE = 3 };
enum { MESSAGE_COUNT = 21 };

void Sing(int16_t kind);
int16_t Message(int16_t number, int16_t value, const char* text);

const char* ReadString();
int16_t Prompt(const char* question);

#endif
