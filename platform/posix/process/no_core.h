// The program holds the adapter's password and QUENDRIX_PASSWORD: it is made
// not dumpable before anything reads them, so that no signal leaves a core
// file with them and no other process of the same user can read its memory.
#ifndef QUENDRIX_POSIX_NO_CORE_H
#define QUENDRIX_POSIX_NO_CORE_H

void ForbidCoreDumps();

#endif
