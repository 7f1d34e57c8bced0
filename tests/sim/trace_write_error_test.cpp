// A trace that can no longer be written is said once on standard error, and
// the update goes on without it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "child_process.h"
#include "fixtures.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

namespace {

TEST(TraceWriteError, IsToldOnceAndTheUpdateGoesOn) {
  ScratchDir dir;
  const std::string file = dir.Write("UPDATE.QX", UpdateHeader("QX-ISDN TA", "3D") + Payload(3000));
  const std::string trace = dir.Path("session.trace");
  const ProcessEnd end = RunChild([&] {
    // The file size limit stands for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {400, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    sim::Reset();
    AdapterSettings settings;
    settings.revisionAfterRestart = "3D";
    TerminalAdapter adapter(settings);
    sim::AttachPeer(&adapter);
    ScopedSetting traced("QUENDRIX_TRACE", trace);
    const int status = RunQuendrix({"/C2", file});
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::printf("%d\n%s", status, sim::ErrorOutput().c_str());
    std::fflush(stdout);
    return 0;
  });
  EXPECT_EQ(end.out, "0\nquendrix: QUENDRIX_TRACE: cannot write " + trace +
                         ": File too large; the trace ends here\n"
                         "quendrix: after its restart the adapter reports \"QX-ISDN TA\", "
                         "revision \"3D\"\n");
}

}  // namespace
