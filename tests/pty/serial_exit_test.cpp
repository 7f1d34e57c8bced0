// A program that ends with a port still open leaves the device as it found it,
// whichever way it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "child_process.h"
#include "pseudo_terminal.h"
#include "same_settings.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

constexpr int kNormalExit = 0;
constexpr int kOpenFailed = 3;

class EndWithPortOpenTest : public ::testing::TestWithParam<int> {};

TEST_P(EndWithPortOpenTest, RestoresTheDevicesSettings) {
  const int signal = GetParam();
  PseudoTerminal pty;
  const struct termios before = pty.SlaveSettings();
  ProcessEnd child = RunChild([&] {
    if (OpenCom2(pty.path())->status < 0)
      return kOpenFailed;
    if (signal == kNormalExit)
      std::exit(0);
    raise(signal);
    return 0;
  });
  ASSERT_NE(child.exitCode, kOpenFailed) << child.err;
  if (signal == kNormalExit)
    EXPECT_EQ(child.exitCode, 0);
  else
    EXPECT_EQ(child.signal, signal);
  EXPECT_TRUE(SameSettings(pty.SlaveSettings(), before));
}

INSTANTIATE_TEST_SUITE_P(Endings, EndWithPortOpenTest,
                         ::testing::Values(kNormalExit, SIGTERM, SIGHUP, SIGINT));

}  // namespace
