// Secrets (passwords) in the program's own buffers: wiped once used, in a
// way the compiler cannot leave out.
#ifndef QUENDRIX_PLATFORM_SECRET_H
#define QUENDRIX_PLATFORM_SECRET_H

#include <cstddef>

void WipeSecret(void* bytes, size_t size);

#endif
