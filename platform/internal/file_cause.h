// The one line that tells why a file is refused, for the checks that refuse.
#ifndef QUENDRIX_PLATFORM_FILE_CAUSE_H
#define QUENDRIX_PLATFORM_FILE_CAUSE_H

// printf into cause (FILE_CAUSE_SIZE bytes); nothing when cause is null.
void SetFileCause(char* cause, const char* format, ...) __attribute__((format(printf, 2, 3)));

#endif
