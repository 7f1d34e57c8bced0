// The one line on standard error that tells why a port could not be opened.
#ifndef QUENDRIX_POSIX_SERIAL_DIAGNOSTIC_H
#define QUENDRIX_POSIX_SERIAL_DIAGNOSTIC_H

// error is the errno of the failed call; permission problems name the group
// that owns the device as the way out.
void ReportOpenFailure(const char* device, int error);

// The device is locked by another process.
void ReportPortInUse(const char* device);

// Anything else, such as a setting the device cannot take.
void ReportOpenRefused(const char* device, const char* reason);

#endif
