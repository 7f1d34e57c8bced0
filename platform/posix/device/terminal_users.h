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

// Whether /proc shows this process only some of the others (mounted with
// hidepid), so that a login of another user on a terminal cannot be seen:
// process 1's stat cannot be read.
bool ProcessesHidden();

// Whether a terminal is set up as a login's: its group is tty and its mode
// 0620, as login programs leave it, so that others may write to it.
bool LooksLikeLoginTerminal(const struct stat& info);

#endif
