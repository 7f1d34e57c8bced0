// The process's environment and the settings files, read and changed here
// alone: the program takes its settings from them once a run, the text display
// its locale, and the network port takes out what its libraries would load
// code from.
#ifndef QUENDRIX_PLATFORM_ENVIRONMENT_H
#define QUENDRIX_PLATFORM_ENVIRONMENT_H

#include <cstddef>
#include <cstdint>

// The value of the variable name, null when it is not set.
const char* EnvironmentValue(const char* name);

// Calls visit with each entry NAME=value, in the environment's order.
void EnvironmentEach(void (*visit)(const char* entry));

// Removes each variable that names (count of them) holds, and each whose
// name begins with prefix (null for none), so that nothing loaded later
// finds them.
void EnvironmentRemove(const char* const* names, size_t count, const char* prefix);

// The settings files, in the order they count: /etc/quendrix.conf, then the
// user's quendrix/quendrix.conf in $XDG_CONFIG_HOME (or ~/.config). Each
// line is NAME=value, a # comment or blank.
struct SettingsFileLine {
  const char* file;
  int32_t line;  // from 1
  const char* name;
  const char* value;
  int16_t othersMayRead;  // the file can be read by users other than its owner
};

// Reads the files anew; a missing file has no lines. 0 when every line is
// one of those; otherwise -1, with the first that is none in *bad (its name
// and value empty).
int16_t SettingsFilesRead(SettingsFileLine* bad);

// The index-th NAME=value line of the files (from 0), in order; null past
// the last.
const SettingsFileLine* SettingsFileLineAt(int32_t index);

#endif
