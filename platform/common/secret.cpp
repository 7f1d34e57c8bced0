/*
 * Clears memory through explicit_bzero, which the compiler does not drop even when the bytes are
 * not read again.
 */
#include "secret.h"

#include <cstring>

void WipeSecret(void* bytes, size_t size) {
  explicit_bzero(bytes, size);
}
