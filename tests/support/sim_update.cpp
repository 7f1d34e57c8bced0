#include "sim_update.h"

#include "fixtures.h"
#include "program_run.h"
#include "sim.h"
#include "test_peers.h"

void SimUpdate::SetUp() {
  sim::Reset();
  WriteFile(kImageSize);
  settings_ = Updating();
  settings_.password = "SECRET";
}

void SimUpdate::TearDown() {
  sim::OnConsoleChange(nullptr);
  sim::AttachPeer(nullptr);
}

void SimUpdate::WriteFile(const std::string& contents) {
  contents_ = contents;
  file_ = dir_.Write("UPDATE.QX", contents_);
}

void SimUpdate::WriteFile(size_t imageSize) {
  WriteFile(UpdateHeader("QX-ISDN TA", "3D") + Payload(imageSize));
}

int SimUpdate::Run(const std::vector<Fault>& faults, const std::vector<TypedText>& keys) {
  AdapterSettings settings = settings_;
  settings.faults.insert(faults.begin(), faults.end());
  adapter_ = std::make_unique<TerminalAdapter>(settings);
  for (const TypedText& typed : keys)
    sim::QueueText(typed.atMs, typed.text);
  return RunAgainst(adapter_.get(), file_);
}

int SimUpdate::Run(const std::string& file) {
  adapter_ = std::make_unique<TerminalAdapter>(settings_);
  return RunAgainst(adapter_.get(), file);
}

int SimUpdate::RunAgainst(LinePeer* peer, const std::string& file) {
  sim::AttachPeer(peer);
  return RunQuendrix({"/C2", file});
}

HostLine SentBytes() {
  HostLine line;
  for (const sim::LineByte& b : sim::LineLog()) {
    if (!b.fromHost)
      continue;
    line.bytes += static_cast<char>(b.byte);
    line.timesUs.push_back(b.timeUs);
  }
  return line;
}

int64_t SentAt(const std::string& text, size_t occurrence) {
  const HostLine line = SentBytes();
  size_t at = line.bytes.find(text);
  for (size_t i = 0; i < occurrence && at != std::string::npos; ++i)
    at = line.bytes.find(text, at + 1);
  return at == std::string::npos ? -1 : line.timesUs[at] / 1000;
}
