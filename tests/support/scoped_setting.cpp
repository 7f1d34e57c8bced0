/*
 * Keeps the earlier value as an optional, so that unset and empty are restored differently. It is
 * copied before the change, which may invalidate getenv's pointer. Objects for one name must end
 * in reverse order.
 */
#include "scoped_setting.h"

#include <cstdlib>

namespace {

std::optional<std::string> Current(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

ScopedSetting::ScopedSetting(const std::string& name, const std::string& value)
    : name_(name), before_(Current(name)) {
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedSetting::ScopedSetting(const std::string& name) : name_(name), before_(Current(name)) {
  unsetenv(name.c_str());
}

ScopedSetting::~ScopedSetting() {
  if (before_)
    setenv(name_.c_str(), before_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}
