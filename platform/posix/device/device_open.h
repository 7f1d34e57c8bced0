// The backend's own open of a device as a serial port, one step after the
// other; the step that refuses it is what the device classifier reports.
#ifndef QUENDRIX_POSIX_DEVICE_OPEN_H
#define QUENDRIX_POSIX_DEVICE_OPEN_H

#include "device_state.h"

// First what can be told without opening, since an open raises the lines of
// a real port: that the path is there, is a character device, is neither the
// system's console nor a login's terminal and has no live lock file of
// another process below root ("" for this system). Then the open (no controlling terminal, no
// wait for a carrier), that it is a terminal, and a lock on it for this
// process alone. Returns the descriptor with that lock held, or -1 with the
// finding in state.
int OpenSerialDevice(const char* device, const char* root, DeviceState* state);

// The finding for a call on device that failed with error.
void ClassifyError(const char* device, int error, DeviceState* state);

#endif
