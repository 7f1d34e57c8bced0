// Forgets keys typed ahead on a terminal: what the terminal holds and what
// the keyboard has already read of it. Input from a pipe is kept whole.
#ifndef QUENDRIX_POSIX_TYPED_AHEAD_H
#define QUENDRIX_POSIX_TYPED_AHEAD_H

void DiscardTypedAhead();

#endif
