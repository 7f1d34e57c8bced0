// The lines on standard error that tell why the device of a port cannot be
// used: first the device and where its name came from, then the cause with a
// fix that fits it. port is the library port number.
#ifndef QUENDRIX_POSIX_SERIAL_DIAGNOSTIC_H
#define QUENDRIX_POSIX_SERIAL_DIAGNOSTIC_H

#include <sys/types.h>

// error is the errno of the failed call.
void ReportOpenFailure(int port, const char* device, int error);

// The path is there but is no serial port: a file of the type in mode, or a
// character device that is no terminal.
void ReportNotSerialPort(int port, const char* device, mode_t mode);

// Another process holds the device; how says in which way.
void ReportPortInUse(int port, const char* device, const char* how);

// Another process holds a live lock file for the device.
void ReportLockFileHeld(int port, const char* device, const char* lockFile, pid_t holder);

// Anything else, such as a setting the device cannot take.
void ReportOpenRefused(int port, const char* device, const char* reason);

#endif
