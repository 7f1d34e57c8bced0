#include "no_core.h"

#include <sys/prctl.h>

void ForbidCoreDumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
