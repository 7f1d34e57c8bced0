// A whole update on the simulated world, as the sim tests begin one: a good
// update file in a scratch directory, an adapter that takes it with the
// password "SECRET", no password setting, and the program run from its
// command line against that adapter, with the faults and the keys of the
// case. The line's log tells what the line carried and when.
#ifndef QUENDRIX_TESTS_SIM_UPDATE_H
#define QUENDRIX_TESTS_SIM_UPDATE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter_settings.h"
#include "line_peer.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "terminal_adapter.h"

// Text typed at a moment of the run.
struct TypedText {
  int64_t atMs;
  std::string text;
};

class SimUpdate : public ::testing::Test {
 public:
  static constexpr size_t kImageSize = 3000;

 protected:
  void SetUp() override;
  void TearDown() override;

  // The update file becomes these contents, or that of VERSION 3D with an
  // image of this size.
  void WriteFile(const std::string& contents);
  void WriteFile(size_t imageSize);

  // The program on the file against a fresh adapter of settings_, with these
  // faults of the adapter added and the text typed; its exit status.
  int Run(const std::vector<Fault>& faults = {}, const std::vector<TypedText>& keys = {});
  // The same on another file or path.
  int Run(const std::string& file);
  // The program on the file against another far end of the line.
  int RunAgainst(LinePeer* peer, const std::string& file);

  const ScopedSetting noPassword_{"QUENDRIX_PASSWORD"};
  ScratchDir dir_;
  std::string contents_;
  std::string file_;
  AdapterSettings settings_;
  std::unique_ptr<TerminalAdapter> adapter_;
};

// The program's side of the line's log: each byte it sent, and when it was
// complete at the far end.
struct HostLine {
  std::string bytes;
  std::vector<int64_t> timesUs;
};
HostLine SentBytes();

// When the program began to put the text on the line, the occurrence-th time,
// in ms; -1 when it never did.
int64_t SentAt(const std::string& text, size_t occurrence = 0);

#endif
