// Another program that opens the adapter's device in the middle of an update,
// as a cat of it would: the port's lock refuses it, and the update goes on
// undisturbed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "e2e_fixture.h"

namespace {

class PortLock : public EndToEndTest {};

bool WaitForText(const std::string& path, const std::string& text) {
  for (int waited = 0; waited < 30000; waited += 5) {
    if (ReadWhole(path).find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(PortLock, ACatOfTheDeviceDuringTheTransferIsRefusedAndTheUpdateGoesOn) {
  StartAdapter();
  // Permissions let anyone open it, so that only the lock stands in the way;
  // root would be let past it.
  ASSERT_EQ(chmod(device_.c_str(), 0666), 0);
  Launch update = Quendrix({file_});
  update.outputFile = dir_.Path("out.txt");
  ChildProcess program(update);
  ASSERT_TRUE(WaitForText(update.outputFile, "Quendrix is proceeding..."));

  Launch cat;
  cat.argv = {"/bin/cat", device_};
  cat.asNobody = geteuid() == 0;
  const ProcessEnd refused = RunProcess(cat, 10);
  EXPECT_FALSE(refused.killed) << "cat was let in and read the adapter's line";
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find("Device or resource busy"), std::string::npos)
      << refused.exitCode << ": " << refused.err << refused.out;

  const ProcessEnd end = program.Wait(120);
  EXPECT_EQ(end.exitCode, 0) << ReadWhole(update.outputFile) << end.err;
  EXPECT_NE(ReadWhole(update.outputFile).find("Quendrix successfully completed."),
            std::string::npos);
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// A run killed in the middle of the transfer leaves its lock file behind and
// the adapter in the middle of the batch, in a block that never completes;
// the next run replaces the lock file, brings the adapter back by the cancel
// sequence and updates it. The adapter waits for the block far longer than
// the next run takes, so that only the cancel can end that wait.
TEST_F(PortLock, ARunKilledDuringTheTransferLeavesNothingInTheWayOfTheNext) {
  StartAdapter({"--block-timeout-ms", "600000"});
  Launch killed = Quendrix({file_});
  killed.env.push_back({"QUENDRIX_TRACE", dir_.Path("killed.trace")});
  ChildProcess first(killed);
  ASSERT_TRUE(AwaitTraceRecord(dir_.Path("killed.trace"), "block 1: ", &first))
      << ReadWhole(dir_.Path("killed.trace")) << first.Wait(0).err << AdapterReport();
  first.Signal(SIGKILL);
  EXPECT_EQ(first.Wait(10).signal, SIGKILL);

  const ProcessEnd next = RunProcess(Quendrix({file_}), 120);
  EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_NE(next.out.find("Quendrix successfully completed."), std::string::npos) << next.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  EXPECT_NE(AdapterReport().find("qxemu: batch complete, cancelled by the sender"),
            std::string::npos)
      << AdapterReport();
}

}  // namespace
