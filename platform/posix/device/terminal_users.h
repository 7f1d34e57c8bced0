// Who else a terminal device serves: the system's console, or a login whose
// controlling terminal it is (a getty, a shell). Neither is a free port,
// although nothing may hold a lock on it.
#ifndef QUENDRIX_POSIX_TERMINAL_USERS_H
#define QUENDRIX_POSIX_TERMINAL_USERS_H

#include <cstddef>
#include <sys/types.h>

// Whether the device (its device number) is an active console of the system
// below root ("" for this system), as its sysfs names them, or the console
// device itself.
bool IsSystemConsole(const char* root, dev_t device);

// A process whose controlling terminal the device is, with its command name
// in command (size bytes); 0 when there is none. Processes are those of this
// system, whatever the root.
pid_t ControllingProcess(dev_t device, char* command, size_t size);

#endif
