// What the end-to-end tests share: an update file in a scratch directory and
// the adapter emulator at line speed on its own pseudo-terminal.
#ifndef QUENDRIX_TESTS_E2E_FIXTURE_H
#define QUENDRIX_TESTS_E2E_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "fixtures.h"
#include "scratch_dir.h"

// Until the trace at path holds a record whose text begins with text; false
// after a minute, or as soon as the program that writes it, when given, has
// ended without.
bool AwaitTraceRecord(const std::string& path, const std::string& text,
                      ChildProcess* program = nullptr);

// The text without the progress lines that standard error gets when it is no
// terminal: the seconds of a wait, the share of the transfer.
std::string WithoutProgressLines(const std::string& text);

class EndToEndTest : public ::testing::Test {
 protected:
  // A small image: every byte costs its line time, half a millisecond.
  static constexpr size_t kImageSize = 3000;

  void SetUp() override;

  // Starts qxemu, answering as "QX-ISDN TA" revision 3C, and 3D (the file's)
  // after its restart, unless flags say otherwise, and saving what it
  // receives; it ends shortly after the adapter's restart. device_ is then
  // the device it offers.
  void StartAdapter(const std::vector<std::string>& flags = {});
  // Waits for it to end by itself; its exit code.
  int AdapterEnds(int timeoutSeconds = 60);
  // Ends it now, so that its report is complete.
  void StopAdapter() { adapter_.reset(); }
  // What it reported on standard error.
  std::string AdapterReport() const;
  std::string Received() const;

  // The program with the adapter's device as COM2.
  Launch Quendrix(const std::vector<std::string>& args) const;
  // The companion with these arguments and settings, run to its end.
  static ProcessEnd RunQxinfo(const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& env = {},
                              int timeoutSeconds = 60);

  ScratchDir dir_;
  std::string file_;
  std::string contents_;
  std::unique_ptr<ChildProcess> adapter_;
  std::string device_;
};

#endif
