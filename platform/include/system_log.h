// The system log, which the journal takes: one record a call, at notice level
// as the user facility, tagged quendrix with the process id.
#ifndef QUENDRIX_PLATFORM_SYSTEM_LOG_H
#define QUENDRIX_PLATFORM_SYSTEM_LOG_H

#include <cstdint>

// Sends line to the system's own log when socketPath is null, else to the
// datagram socket at socketPath. 1 when it went out; a log that cannot take
// it costs the run nothing.
int16_t SystemLogSend(const char* socketPath, const char* line);

#endif
