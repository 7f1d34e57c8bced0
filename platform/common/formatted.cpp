/*
 * Formats into local_ first, and again into large_ only when the returned length shows the text
 * was cut.
 */
#include "formatted.h"

#include <cstdio>

Formatted::Formatted(const char* format, va_list arguments) {
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(local_, sizeof local_, format, arguments);
  // Length 511 still fits local_; 512 needs 513 bytes with the NUL.
  if (length >= static_cast<int>(sizeof local_)) {
    large_.resize(static_cast<size_t>(length) + 1);
    length = std::vsnprintf(large_.data(), large_.size(), format, again);
    data_ = large_.data();
  }
  va_end(again);
  size_ = length > 0 ? static_cast<size_t>(length) : 0;
}
