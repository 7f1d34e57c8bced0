// Why an update file's header is refused, in the words the program's cause
// line and the companion's check both use.
#ifndef QUENDRIX_HEADER_CAUSE_H
#define QUENDRIX_HEADER_CAUSE_H

#include <cstdint>

// The cause for a result of ParmFileRetrieve other than PARM_RESULT_READ, or
// for a header read whole whose METHOD is method, which the program does not
// speak; method is shown inert. Returns cause.
const char* HeaderCause(int16_t result, const char* method, char* cause, int16_t size);

#endif
