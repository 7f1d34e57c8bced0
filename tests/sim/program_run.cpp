/*
 * Calls the program's entry point inside the test process with an argument vector built here, and
 * changes the process environment for a test's settings.
 */
#include "program_run.h"

#include <cstdlib>

#include "main.h"

int RunQuendrix(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"quendrix"};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers lead into words, which must not grow or shrink from here on.
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return QuendrixMain(static_cast<int>(words.size()), argv.data());
}

ScopedSetting::ScopedSetting(const std::string& name, const std::string& value) : name_(name) {
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedSetting::~ScopedSetting() {
  unsetenv(name_.c_str());
}
