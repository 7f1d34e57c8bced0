#include "environment.h"

#include <cstdlib>
#include <unistd.h>

const char* EnvironmentValue(const char* name) {
  return std::getenv(name);
}

void EnvironmentRemove(const char* name) {
  unsetenv(name);
}

void EnvironmentEach(void (*visit)(const char* entry)) {
  for (char** entry = environ; *entry != nullptr; ++entry)
    visit(*entry);
}
