// The program from its command line on the simulated world, as the system
// starts it, with the settings a test gives it.
#ifndef QUENDRIX_TESTS_SIM_PROGRAM_RUN_H
#define QUENDRIX_TESTS_SIM_PROGRAM_RUN_H

#include <string>
#include <vector>

// Runs the program with these arguments after its name; its exit status.
int RunQuendrix(const std::vector<std::string>& args);

// An environment variable set for as long as the object lives, then unset.
class ScopedSetting {
 public:
  ScopedSetting(const std::string& name, const std::string& value);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
};

#endif
