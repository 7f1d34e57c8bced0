#include "serial_diagnostic.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"

namespace {

// One line on standard error, after the message that tells the failure.
void WriteLine(const char* device, const char* reason, const char* hint) {
  ConsoleReportError("quendrix: cannot open %s: %s%s%s", device, reason,
                     hint[0] != '\0' ? "; " : "", hint);
}

}  // namespace

void ReportOpenFailure(const char* device, int error) {
  char hint[128] = "";
  if (error == EACCES || error == EPERM) {
    struct stat info;
    const struct group* owner = stat(device, &info) == 0 ? getgrgid(info.st_gid) : nullptr;
    if (owner != nullptr)
      std::snprintf(hint, sizeof hint, "add yourself to the group %s and log in again",
                    owner->gr_name);
    else
      std::snprintf(hint, sizeof hint, "ask for read and write access to the device");
  }
  WriteLine(device, std::strerror(error), hint);
}

void ReportPortInUse(const char* device) {
  WriteLine(device, "in use", "another program holds it; end that program or choose another port");
}

void ReportOpenRefused(const char* device, const char* reason) {
  WriteLine(device, reason, "");
}
