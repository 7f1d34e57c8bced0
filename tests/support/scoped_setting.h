// An environment variable set, or removed, for as long as the object lives;
// then it is as it was before.
#ifndef QUENDRIX_TESTS_SCOPED_SETTING_H
#define QUENDRIX_TESTS_SCOPED_SETTING_H

#include <optional>
#include <string>

class ScopedSetting {
 public:
  ScopedSetting(const std::string& name, const std::string& value);
  // Removes it meanwhile, so that the caller's own environment does not leak in.
  explicit ScopedSetting(const std::string& name);
  ~ScopedSetting();
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  std::string name_;
  std::optional<std::string> before_;
};

#endif
