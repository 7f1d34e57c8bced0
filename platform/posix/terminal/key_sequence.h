// The escape sequences that terminals send for cursor and function keys,
// turned into the PC scan codes the program expects after a 0.
#ifndef QUENDRIX_POSIX_KEY_SEQUENCE_H
#define QUENDRIX_POSIX_KEY_SEQUENCE_H

#include <cstddef>

enum class SequenceStatus {
  kIncomplete,   // a prefix of a sequence: more bytes may follow
  kKey,          // a whole sequence of a known key
  kUnknown,      // a whole sequence, or garbage, of no key the program knows
  kNotSequence,  // Escape followed by an ordinary key
};

struct SequenceMatch {
  SequenceStatus status;
  int scanCode;
};

// bytes: what followed the Escape so far.
SequenceMatch MatchKeySequence(const unsigned char* bytes, size_t count);

#endif
