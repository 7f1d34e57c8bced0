// PC speaker.
#ifndef QUENDRIX_PLATFORM_SPEAKER_H
#define QUENDRIX_PLATFORM_SPEAKER_H

#include <cstdint>

// Takes no duration; hertz is a signed 16-bit value, at most 32767.
void SpeakerOn(int16_t hertz);
void SpeakerOff();

#endif
