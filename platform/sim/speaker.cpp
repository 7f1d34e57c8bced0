// Tones recorded with their virtual times.
#include "speaker.h"

#include "world.h"

void SpeakerOn(int16_t hertz) {
  sim::World& w = sim::TheWorld();
  w.tones.push_back({w.nowNs / 1000, hertz});
}

void SpeakerOff() {
  sim::World& w = sim::TheWorld();
  w.tones.push_back({w.nowNs / 1000, 0});
}
