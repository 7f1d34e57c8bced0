// The settings QUENDRIX_*: a refused one ends the run with status 2 and one
// line before anything opens, and a run keeps the values it started with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "line_peer.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

const char kDir[] = "DIR";  // stands for the scratch directory in a row

constexpr char kPasswordRefused[] =
    "quendrix: QUENDRIX_PASSWORD is refused: at most 77 printable ASCII characters, no single "
    "quote\n";

// A trace path longer than the system takes.
const std::string kLongTrace = "/" + std::string(PATH_MAX, 't');

struct RefusedCase {
  const char* name;
  Settings settings;
  std::string error;  // the whole of standard error
};

const RefusedCase kRefused[] = {
    {"PasswordLongerThanTheStartCommandCarries",
     {{"QUENDRIX_PASSWORD", std::string(78, 'p')}},
     kPasswordRefused},
    {"PasswordWithAQuote", {{"QUENDRIX_PASSWORD", "it's"}}, kPasswordRefused},
    {"PasswordWithAControlCharacter", {{"QUENDRIX_PASSWORD", "tab\there"}}, kPasswordRefused},
    {"PasswordOutsideAscii", {{"QUENDRIX_PASSWORD", "p\xc3\xa4ss"}}, kPasswordRefused},
    {"AllowWordThatNamesNoQuestion",
     {{"QUENDRIX_ALLOW", "same,newer"}},
     "quendrix: QUENDRIX_ALLOW: \"newer\" names no question; the names are other, older and "
     "same.\n"},
    {"AllowWordShownInert",
     {{"QUENDRIX_ALLOW", "other,\x1b[2J"}},
     "quendrix: QUENDRIX_ALLOW: \"?[2J\" names no question; the names are other, older and "
     "same.\n"},
    {"EmptyDeviceSettingOfThePort",
     {{"QUENDRIX_COM2", ""}},
     "quendrix: QUENDRIX_COM2 is empty; name the adapter's device in it, or unset it for the "
     "default\n"},
    {"EmptyAuthorityOfTerminalServers",
     {{"QUENDRIX_TLS_CA", ""}},
     "quendrix: QUENDRIX_TLS_CA is set but empty; name the authority's file in it, or unset it "
     "for the system's store\n"},
    {"TraceInAMissingDirectory",
     {{"QUENDRIX_TRACE", "DIR/missing/trace"}},
     "quendrix: QUENDRIX_TRACE: cannot create DIR/missing/trace: No such file or directory\n"},
    {"TracePathLongerThanTheSystemTakes",
     {{"QUENDRIX_TRACE", kLongTrace}},
     // The line shows as much of it as the system's limit.
     "quendrix: QUENDRIX_TRACE: cannot create " + kLongTrace.substr(0, PATH_MAX - 1) +
         ": File name too long\n"},
    // Only the first refused setting is told, in the order of the checks,
    // and nothing behind it is touched: the trace is not created.
    {"PasswordBeforeTheOthers",
     {{"QUENDRIX_TRACE", "DIR/trace"},
      {"QUENDRIX_ALLOW", "newer"},
      {"QUENDRIX_COM2", ""},
      {"QUENDRIX_PASSWORD", "it's"}},
     kPasswordRefused},
    {"DeviceBeforeAllow",
     {{"QUENDRIX_TRACE", "DIR/trace"}, {"QUENDRIX_ALLOW", "newer"}, {"QUENDRIX_COM2", ""}},
     "quendrix: QUENDRIX_COM2 is empty; name the adapter's device in it, or unset it for the "
     "default\n"},
    {"AllowBeforeTrace",
     {{"QUENDRIX_TRACE", "DIR/trace"}, {"QUENDRIX_ALLOW", "newer"}},
     "quendrix: QUENDRIX_ALLOW: \"newer\" names no question; the names are other, older and "
     "same.\n"},
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

// The text with each "DIR" made the scratch directory.
std::string Resolved(std::string text, const ScratchDir& dir) {
  for (size_t at = text.find(kDir); at != std::string::npos; at = text.find(kDir, at))
    text.replace(at, sizeof kDir - 1, dir.Root());
  return text;
}

bool Exists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

class RefusedSetting : public ::testing::TestWithParam<RefusedCase> {
 protected:
  void SetUp() override {
    sim::Reset();
    contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(100);
    file_ = dir_.Write("UPDATE.QX", contents_);
  }

  ScratchDir dir_;
  std::string contents_;
  std::string file_;
};

TEST_P(RefusedSetting, EndsTheRunWithStatusTwoAndItsLineBeforeAnythingOpens) {
  const RefusedCase& c = GetParam();
  std::vector<std::unique_ptr<ScopedSetting>> settings;
  for (const auto& [name, value] : c.settings)
    settings.push_back(std::make_unique<ScopedSetting>(name, Resolved(value, dir_)));
  EXPECT_EQ(RunQuendrix({"/C2", file_}), 2);
  EXPECT_EQ(sim::ErrorOutput(), Resolved(c.error, dir_));
  EXPECT_EQ(sim::Transcript(), "QUENDRIX 1.3\n\n\n");
  EXPECT_EQ(sim::Port().opens, 0);
  EXPECT_FALSE(Exists(dir_.Path("trace")));
  EXPECT_EQ(ReadWhole(file_), contents_);
}

INSTANTIATE_TEST_SUITE_P(Settings, RefusedSetting, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// Help and the version ask for no setting, so a refused one does not stop them.
TEST(SettingsChecked, OnlyForAnUpdate) {
  ScopedSetting password("QUENDRIX_PASSWORD", "it's");
  ScopedSetting allow("QUENDRIX_ALLOW", "newer");
  for (const char* option : {"/?", "--version"}) {
    SCOPED_TRACE(option);
    sim::Reset();
    EXPECT_EQ(RunQuendrix({option}), 0);
    EXPECT_EQ(sim::ErrorOutput(), "");
  }
}

// The adapter model, and settings that change once the program talks to it.
class SettingsChangingAdapter : public LinePeer {
 public:
  SettingsChangingAdapter(TerminalAdapter* adapter, Settings changes)
      : adapter_(adapter), changes_(std::move(changes)) {}

  void Input(int64_t timeUs, uint8_t byte) override {
    for (const auto& [name, value] : changes_)
      changed_.push_back(std::make_unique<ScopedSetting>(name, value));
    changes_.clear();
    adapter_->Input(timeUs, byte);
    Forward();
  }
  void AdvanceTo(int64_t timeUs) override {
    adapter_->AdvanceTo(timeUs);
    Forward();
  }
  int64_t NextTimerUs() const override { return adapter_->NextTimerUs(); }

 private:
  void Forward() {
    for (const TimedByte& b : adapter_->Output())
      Emit(b.timeUs, b.byte);
    adapter_->Output().clear();
  }

  TerminalAdapter* adapter_;
  Settings changes_;
  std::vector<std::unique_ptr<ScopedSetting>> changed_;
};

// The values that passed the checks are the ones the run uses: the default
// password set on the adapter and the answer to a question come from the
// settings as they were when the run began.
TEST(SettingsRead, OnceWhenTheRunBegins) {
  ScratchDir dir;
  const std::string file = dir.Write("UPDATE.QX", UpdateHeader("QX-ISDN TA", "3D") + Payload(500));
  sim::Reset();
  AdapterSettings model;
  model.revision = "3D";  // the same firmware: the question that "same" answers
  model.password = "";    // none to read: the default is set
  TerminalAdapter adapter(model);
  SettingsChangingAdapter peer(&adapter, {{"QUENDRIX_PASSWORD", "Later-2"},
                                          {"QUENDRIX_ALLOW", "other"},
                                          {"QUENDRIX_TRACE", dir.Path("later")}});
  sim::AttachPeer(&peer);
  ScopedSetting password("QUENDRIX_PASSWORD", "First-1");
  ScopedSetting allow("QUENDRIX_ALLOW", "same");
  EXPECT_EQ(RunQuendrix({"/C2", file}), 0) << sim::Transcript() << sim::ErrorOutput();
  EXPECT_EQ(adapter.password(), "First-1");
  const std::string host = sim::HostBytes();
  EXPECT_NE(host.find("AT%P1=First-1\r\n"), std::string::npos) << host;
  EXPECT_NE(host.find("AT$Y='First-1'\r\n"), std::string::npos) << host;
  EXPECT_EQ(host.find("Later-2"), std::string::npos) << host;
  EXPECT_NE(sim::Transcript().find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos)
      << sim::Transcript();
  EXPECT_FALSE(Exists(dir.Path("later")));
}

}  // namespace
