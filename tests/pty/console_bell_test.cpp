// Without a console speaker, a tone sequence rings the terminal's bell, on
// the terminal and never into a log.
#include <cstdlib>
#include <fcntl.h>
#include <linux/kd.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "console_probe_session.h"
#include "fixtures.h"
#include "scratch_dir.h"

namespace {

bool ConsoleSpeakerHere() {
  int console = open("/dev/console", O_WRONLY | O_NOCTTY | O_NONBLOCK);
  bool speaker = console >= 0 && ioctl(console, KIOCSOUND, 0) == 0;
  if (console >= 0)
    close(console);
  return speaker;
}

TEST(ConsoleBellTest, RingsOnTheTerminalNotInTheLog) {
  if (ConsoleSpeakerHere())
    GTEST_SKIP() << "a console speaker sounds instead of the bell";
  ScratchDir dir;
  const std::string path = dir.Path("console.log");
  PtyProbe probe({"tone"}, path);
  ProcessEnd end = probe.Finish();
  EXPECT_NE(end.out.find('\a'), std::string::npos);
  EXPECT_EQ(ReadWhole(path), "sung\n");
}

}  // namespace
