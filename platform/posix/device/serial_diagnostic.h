// The lines on standard error that tell why the device of a port cannot be
// used: first the device and where its name came from, then the cause with a
// fix that fits it. port is the library port number.
#ifndef QUENDRIX_POSIX_SERIAL_DIAGNOSTIC_H
#define QUENDRIX_POSIX_SERIAL_DIAGNOSTIC_H

#include "device_state.h"

// What the device classifier found.
void ReportDeviceState(int port, const char* device, const DeviceState& state);

// A call on the device that failed with error.
void ReportOpenFailure(int port, const char* device, int error);

// Anything else, such as a setting the device cannot take.
void ReportOpenRefused(int port, const char* device, const char* reason);

#endif
