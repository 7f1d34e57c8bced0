// The process's environment, read and changed here alone: the program takes its
// settings from it once a run, the text display its locale, and the network
// port takes out what its libraries would load code from.
#ifndef QUENDRIX_PLATFORM_ENVIRONMENT_H
#define QUENDRIX_PLATFORM_ENVIRONMENT_H

// The value of the variable name, null when it is not set.
const char* EnvironmentValue(const char* name);

// Calls visit with each entry NAME=value, in the environment's order.
void EnvironmentEach(void (*visit)(const char* entry));

// Takes the variable out of the process's environment, so that no library
// loaded later reads it.
void EnvironmentRemove(const char* name);

#endif
