// Stops and continuations of the program on the virtual clock.
#include "continued.h"

#include "world.h"

int32_t ProgramContinuations() {
  return sim::TheWorld().continuations;
}
