#include "kept_causes.h"

#include "console.h"

namespace {

std::vector<std::string> causes;

void Keep(const char* cause) {
  causes.emplace_back(cause);
}

}  // namespace

void KeepCauses() {
  ConsoleListenErrors(Keep);
}

const std::vector<std::string>& KeptCauses() {
  return causes;
}
