// What the end-to-end tests share: an update file in a scratch directory and
// the adapter emulator at line speed on its own pseudo-terminal.
#ifndef QUENDRIX_TESTS_E2E_FIXTURE_H
#define QUENDRIX_TESTS_E2E_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"

class EndToEndTest : public ::testing::Test {
 protected:
  // A small image: every byte costs its line time, half a millisecond.
  static constexpr size_t kImageSize = 3000;

  void SetUp() override;

  // qxemu, answering as "QX-ISDN TA" revision 3C unless flags say otherwise,
  // saving what it receives; it ends shortly after the adapter's restart.
  std::unique_ptr<BackgroundProgram> StartAdapter(const std::vector<std::string>& flags = {});
  // The adapter's report on standard error, once it has ended.
  std::string AdapterReport() const;
  std::string Received() const;

  ScratchDir dir_;
  std::string file_;
  std::string contents_;
};

std::string UpdateHeader(const std::string& product, const std::string& version);

#endif
