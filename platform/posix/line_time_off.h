// For bench tools that measure the sender itself on a device without a line,
// such as a pseudo-terminal: switches a port's line-time account off, so that
// only the device holds back what is written. Declared here, apart from the
// operations the program calls, so that the program never switches it off.
#ifndef QUENDRIX_POSIX_LINE_TIME_OFF_H
#define QUENDRIX_POSIX_LINE_TIME_OFF_H

#include "serial.h"

void PortLineTimeOff(PORT* port);

#endif
