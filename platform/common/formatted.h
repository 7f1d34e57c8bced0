// printf-style text of any length: a stack buffer for the usual short text,
// one of the needed size for a longer one, so that no legal path is ever cut.
#ifndef QUENDRIX_COMMON_FORMATTED_H
#define QUENDRIX_COMMON_FORMATTED_H

#include <cstdarg>
#include <cstddef>
#include <vector>

class Formatted {
 public:
  Formatted(const char* format, va_list arguments);
  Formatted(const Formatted&) = delete;
  Formatted& operator=(const Formatted&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char local_[512];
  std::vector<char> large_;
  const char* data_ = local_;
  size_t size_ = 0;
};

#endif
