// Number fields.
#ifndef QUENDRIX_PARSE_H
#define QUENDRIX_PARSE_H

#include <cstdint>

// Returns 1 for a valid field up to 65535, otherwise 0; value is written either way.
int16_t ParseDecimal(const char* text, int16_t start, int16_t maxDigits, int16_t hexadecimal,
                     uint16_t* value, int16_t* digitCount, const char* delimiters);

int16_t IsInCharSet(char c, const char* set);

#endif
