#include "environment.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

const char* EnvironmentValue(const char* name) {
  return std::getenv(name);
}

void EnvironmentEach(void (*visit)(const char* entry)) {
  for (char** entry = environ; *entry != nullptr; ++entry)
    visit(*entry);
}

void EnvironmentRemove(const char* const* names, size_t count, const char* prefix) {
  std::vector<std::string> removed(names, names + count);
  for (char** entry = environ; prefix != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix, std::strlen(prefix)) == 0)
      removed.emplace_back(*entry, std::strcspn(*entry, "="));
  }
  for (const std::string& name : removed)
    unsetenv(name.c_str());
}
