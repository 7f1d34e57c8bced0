// A stop asked for during the dialogue, before the download-start command:
// the run ends before that command, the adapter gets the factory reset of a
// declined update and keeps its password. An Escape ends it with status 1,
// a termination request with 128 + 15; both say that nothing was sent.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "keyboard.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim_update.h"
#include "sim.h"
#include "terminal_adapter.h"
#include "test_peers.h"

namespace {

struct Step {
  const char* name;
  const char* command;   // the stop comes while the adapter answers this one
  const char* password;  // the adapter's; empty: the default is set on it
  const char* passwordAfter;
  std::vector<Fault> faults;  // an adapter that leaves the command unanswered
};

void PrintTo(const Step& step, std::ostream* out) {
  *out << step.name;
}

const Step kSteps[] = {
    {"Preparation", "AT&FE0\\Q3", "SECRET", "SECRET", {}},
    {"Identification", "ATI8", "SECRET", "SECRET", {}},
    {"PasswordQuery", "AT%P1?", "SECRET", "SECRET", {}},
    {"PasswordQueryWithoutPassword", "AT%P1?", "", "", {}},
    // The default was set before the stop.
    {"DefaultPassword", "AT%P1=KAPRIVON", "", "KAPRIVON", {}},
    // A wait for an answer that does not come ends at the stop.
    {"UnansweredPreparation", "AT&FE0\\Q3", "SECRET", "SECRET", {Fault::kNoPrepareAnswer}},
    {"UnansweredIdentification", "ATI8", "SECRET", "SECRET", {Fault::kIdentifySilent}},
    {"UnansweredDefaultPassword", "AT%P1=KAPRIVON", "", "", {Fault::kSetPasswordSilent}},
};

struct Stop {
  const char* name;
  void (*raise)(int64_t atMs);
  int status;
  const char* cause;
};

void PrintTo(const Stop& stop, std::ostream* out) {
  *out << stop.name;
}

void PressEscapeAt(int64_t atMs) {
  sim::QueueKeys(atMs, {KEY_ESCAPE});
}

const Stop kStops[] = {
    {"Escape", PressEscapeAt, 1, "quendrix: stopped with Escape; nothing was sent\n"},
    {"Termination", sim::RaiseTerminateAt, 128 + 15, "quendrix: interrupted; nothing was sent\n"},
};

class StopBeforeDownloadMode : public SimUpdate,
                               public ::testing::WithParamInterface<std::tuple<Step, Stop>> {
 protected:
  // A fresh world with the step's adapter.
  void Start(const Step& step) {
    sim::Reset();
    AdapterSettings settings = Updating();
    settings.password = step.password;
    settings.faults.insert(step.faults.begin(), step.faults.end());
    adapter_ = std::make_unique<TerminalAdapter>(settings);
  }

  // Against the step's adapter as it is.
  int Run() { return RunAgainst(adapter_.get(), file_); }
};

TEST_P(StopBeforeDownloadMode, EndsBeforeTheStartWithTheFactoryResetAlone) {
  const Step& step = std::get<0>(GetParam());
  const Stop& stop = std::get<1>(GetParam());
  Start(step);
  Run();
  const int64_t sentAt = SentAt(std::string(step.command) + "\r\n");
  ASSERT_GE(sentAt, 0) << step.command << " never went out";
  const std::vector<std::string> undisturbed = adapter_->commandLines();

  Start(step);
  stop.raise(sentAt + 1);
  const int status = Run();
  // At the latest once the read under way has timed out.
  const int64_t resetAt = SentAt("AT&F\r\n");
  EXPECT_GE(resetAt, sentAt);
  EXPECT_LE(resetAt, sentAt + 3000);

  std::vector<std::string> expected;
  for (const std::string& line : undisturbed) {
    expected.push_back(line);
    if (line == step.command)
      break;
  }
  expected.push_back("AT&F");
  EXPECT_EQ(adapter_->commandLines(), expected);
  EXPECT_EQ(adapter_->password(), step.passwordAfter);
  EXPECT_EQ(status, stop.status) << sim::ErrorOutput();
  EXPECT_EQ(sim::ErrorOutput(), stop.cause);
  EXPECT_FALSE(sim::TerminateEndedProgram());
  EXPECT_FALSE(sim::Port().open);
  EXPECT_EQ(sim::Port().closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, StopBeforeDownloadMode,
                         ::testing::Combine(::testing::ValuesIn(kSteps),
                                            ::testing::ValuesIn(kStops)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
