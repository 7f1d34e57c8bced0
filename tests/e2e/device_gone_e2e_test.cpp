// The adapter's device gone in the middle of an update, as when its cable is
// pulled: the emulator ends and takes its pseudo-terminal with it. The cause
// says that the device went away, not that the adapter stopped answering.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include "e2e_fixture.h"

namespace {

struct Moment {
  const char* name;
  std::vector<std::string> flags;  // the emulator's
  std::string after;               // the screen text after which the device goes
  std::string cause;
  std::string notShown;  // what the run must not tell
};

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << moment.name;
}

class DeviceGone : public EndToEndTest, public ::testing::WithParamInterface<Moment> {};

bool WaitForText(const std::string& path, const std::string& text) {
  for (int waited = 0; waited < 30000; waited += 5) {
    if (ReadWhole(path).find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_P(DeviceGone, TheCauseSaysTheDeviceWentAway) {
  const Moment& moment = GetParam();
  StartAdapter(moment.flags);
  Launch update = Quendrix({file_});
  update.outputFile = dir_.Path("out.txt");
  ChildProcess program(update);
  ASSERT_TRUE(WaitForText(update.outputFile, moment.after));
  adapter_->Signal(SIGKILL);
  AdapterEnds();

  const ProcessEnd end = program.Wait(120);
  const std::string out = ReadWhole(update.outputFile);
  EXPECT_NE(end.exitCode, 0);
  EXPECT_NE(end.err.find(moment.cause), std::string::npos) << end.err;
  EXPECT_EQ(out.find(moment.notShown), std::string::npos) << out;
  EXPECT_EQ(end.err.find("then stopped answering"), std::string::npos) << end.err;
}

const Moment kMoments[] = {
    // The password query waits in silence, so the device goes during it.
    {"DuringTheDialogue",
     {"--fault", "password-query-silent"},
     "Terminal adapter (COM2):",
     "went away during the dialogue (a hang-up or an I/O error on it); check the cable and the "
     "adapter's power, then run again",
     "Could not retrieve current Quendrix password."},
    {"DuringTheTransfer",
     {},
     "Quendrix is proceeding...",
     "quendrix: the transfer failed: the device went away (a hang-up or an I/O error on it); "
     "check the cable and the adapter's power, then run again",
     "successfully completed"},
};

INSTANTIATE_TEST_SUITE_P(Moments, DeviceGone, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
