// The system log of a simulated world: the records as they were sent.
#include "system_log.h"

#include <string>

#include "world.h"

int16_t SystemLogSend(const char* socketPath, const char* line) {
  sim::TheWorld().systemLog.push_back(std::string(socketPath != nullptr ? socketPath : "-") + "|" +
                                      line);
  return 1;
}
