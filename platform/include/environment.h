// The process's environment, read here alone: the program takes its
// settings from it once a run, the text display its locale.
#ifndef QUENDRIX_PLATFORM_ENVIRONMENT_H
#define QUENDRIX_PLATFORM_ENVIRONMENT_H

#include <cstddef>

// The value of the variable name, null when it is not set.
const char* EnvironmentValue(const char* name);

// Calls visit with each entry NAME=value, in the environment's order.
void EnvironmentEach(void (*visit)(const char* entry));

// Removes each variable that names (count of them) holds, and each whose
// name begins with prefix (null for none), so that nothing loaded later
// finds them.
void EnvironmentRemove(const char* const* names, size_t count, const char* prefix);

#endif
