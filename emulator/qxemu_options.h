// qxemu's command line.
#ifndef QUENDRIX_EMULATOR_QXEMU_OPTIONS_H
#define QUENDRIX_EMULATOR_QXEMU_OPTIONS_H

#include <string>
#include <vector>

#include "adapter_settings.h"

struct QxemuOptions {
  // Its adapter runs the firmware it is sent, as a real one does.
  QxemuOptions() { settings.revisionFromFile = true; }

  AdapterSettings settings;
  std::string linkPath;  // symlink to the slave device, when given
  std::string savePath;  // where the received file goes on exit
  bool exitAfterRestart = false;
  bool lineSpeed = false;        // bytes take their time at 19200 baud, as on a real line
  double lineRatePercent = 100;  // the line's speed against 19200 baud, at line speed
  int64_t drainJitterMs = 0;     // how far the drain of the host's bytes wanders from the line
  bool hold = false;             // the device locked, as by another program that uses it
  bool background = false;       // a child runs the adapter once the device is ready
  int lingerMs = 2000;           // of a quiet line, once it answered past the restart
  // In the background: the end once no program has had the device open for
  // so long, 0 for never; one that a stopped script left behind goes by itself.
  int64_t idleExitMs = 10 * 60 * 1000;
};

// Fills options from argv; on a bad argument returns false with a reason in error.
bool ParseQxemuOptions(const std::vector<std::string>& args, QxemuOptions& options,
                       std::string& error);
std::string QxemuUsage();

#endif
