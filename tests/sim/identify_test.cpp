// qxinfo's identification on the simulated line: what it tells of the adapter
// model in each state, and that it leaves every setting the adapter keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_identity.h"
#include "at_commands.h"
#include "modem.h"
#include "sim.h"
#include "terminal_adapter.h"
#include "test_peers.h"

namespace {

// An adapter's settings and state before identification, and the five results that
// IdentifyAdapterOn must give for it.
struct IdentifyCase {
  const char* name;
  AdapterSettings settings;
  bool quietBefore;  // an earlier session left echo off and numeric answers on
  AdapterState state;
  std::string product;
  std::string revision;
  char request;
  int16_t heard;
};

// Starts from default settings and changes only the faults and the identification lines. Without a
// second argument the list of lines is empty.
AdapterSettings With(std::vector<Fault> faults, std::vector<std::string> identifyLines = {}) {
  AdapterSettings settings;
  settings.faults.insert(faults.begin(), faults.end());
  settings.identifyLines = identifyLines;
  return settings;
}

// The state alone does not tell all: SilentLine and EchoWithoutAnswer are both kSilent and differ
// only in what was heard. RevisionLineOnly shows that a labelled revision is reported even when
// the missing product label leaves the state at kUnlabelled. The request is 0 unless a receiver is
// waiting.
const IdentifyCase kCases[] = {
    {"EchoOn", {}, false, AdapterState::kIdentified, "QX-ISDN TA", "3C", 0, MODEM_HEARD_ANSWERS},
    {"EchoOffNumeric",
     {},
     true,
     AdapterState::kIdentified,
     "QX-ISDN TA",
     "3C",
     0,
     MODEM_HEARD_ANSWERS},
    {"ReceiverAsksWithG", Receiving(), false, AdapterState::kReceiverWaiting, "", "", 'G',
     MODEM_HEARD_BYTES},
    {"ReceiverAsksWithC", Receiving({Fault::kAnswersC}), false, AdapterState::kReceiverWaiting, "",
     "", 'C', MODEM_HEARD_BYTES},
    {"SilentLine", With({Fault::kSilent}), false, AdapterState::kSilent, "", "", 0,
     MODEM_HEARD_NOTHING},
    {"EchoWithoutAnswer", With({Fault::kIdentifySilent}), false, AdapterState::kSilent, "", "", 0,
     MODEM_HEARD_ECHO},
    {"OkWithoutLines", With({Fault::kNoLabelledLines}), false, AdapterState::kUnlabelled, "", "", 0,
     MODEM_HEARD_ANSWERS},
    {"UnlabelledLines", With({}, {"QX-ISDN TA", "3C"}), false, AdapterState::kUnlabelled, "", "", 0,
     MODEM_HEARD_ANSWERS},
    {"RevisionLineOnly", With({}, {"SOFTWARE REVISION: 3C"}), false, AdapterState::kUnlabelled, "",
     "3C", 0, MODEM_HEARD_ANSWERS},
    {"IdentificationRefused", With({Fault::kIdentifyError}), false, AdapterState::kRefused, "", "",
     0, MODEM_HEARD_ANSWERS},
};

// Replays command lines on the model's interpreter, as the adapter ran them.
void Replay(const std::vector<std::string>& lines, size_t from, size_t to, AtState& state,
            const AdapterSettings& settings) {
  // The range excludes "to", and the state carries over, so a later call can go on where an
  // earlier one stopped.
  for (size_t i = from; i < to; ++i) {
    const std::string& line = lines[i];
    // The interpreter takes the text after "AT". A failed assertion leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(line.compare(0, 2, "AT"), 0) << line;
    RunAtCommands(line.substr(2), state, settings);
  }
}

class Identify : public ::testing::TestWithParam<IdentifyCase> {
 protected:
  void SetUp() override {
    sim::Reset();
    sim::AttachPeer(&adapter_);
    // Leaves the adapter as an earlier program might, then releases the port so that
    // identification has to open it itself.
    if (GetParam().quietBefore) {
      ASSERT_EQ(ModemOpen(1, 1), 1);
      ModemCommand(CMD_ECHO_OFF, nullptr);
      ModemResponse(nullptr, 0);
      ModemCommand(CMD_NUMERIC, nullptr);
      ModemResponse(nullptr, 0);
      ModemRelease();
    }
    // These counts are taken after the earlier session, so that the tests can tell its traffic and
    // its opening of the port from those of the identification.
    linesBefore_ = adapter_.commandLines().size();
    bytesBefore_ = sim::HostBytes().size();
    opensBefore_ = sim::Port().opens;
  }

  // GoogleTest sets the parameter before it constructs the fixture, so GetParam can be used in an
  // initializer.
  TerminalAdapter adapter_{GetParam().settings};
  size_t linesBefore_ = 0;
  size_t bytesBefore_ = 0;
  int opensBefore_ = 0;
};

TEST_P(Identify, TellsWhatAnswers) {
  const IdentifyCase& c = GetParam();
  const AdapterIdentity identity = IdentifyAdapterOn(1);
  EXPECT_EQ(identity.state, c.state);
  EXPECT_EQ(identity.product, c.product);
  EXPECT_EQ(identity.revision, c.revision);
  EXPECT_EQ(identity.request, c.request);
  EXPECT_EQ(identity.heard, c.heard);
}

// Works by replay: the command lines from before the identification give the state it found, and a
// copy of that state is taken through the lines the identification sent. Echo, answer form and
// password must be equal in both.
TEST_P(Identify, ChangesNoSettingTheAdapterKeepsAndGivesThePortBack) {
  const IdentifyCase& c = GetParam();
  IdentifyAdapterOn(1);
  const std::vector<std::string>& lines = adapter_.commandLines();
  AtState before;
  Replay(lines, 0, linesBefore_, before, c.settings);
  AtState after = before;
  Replay(lines, linesBefore_, lines.size(), after, c.settings);
  EXPECT_EQ(after.echo, before.echo);
  EXPECT_EQ(after.verbose, before.verbose);
  EXPECT_EQ(after.password, before.password);
  // Stricter than comparing the states: a command that changed a setting and one that put it back
  // would pass above but fail here.
  for (size_t i = linesBefore_; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "ATI8");
  if (c.state == AdapterState::kReceiverWaiting) {
    EXPECT_EQ(sim::HostBytes().size(), bytesBefore_) << "a waiting receiver is sent nothing";
  }
  // One opening more than before and a closed port at the end. The ModemOpen that follows checks
  // the module's own state as well, and its release leaves the port free for the next test.
  EXPECT_EQ(sim::Port().opens, opensBefore_ + 1);
  EXPECT_FALSE(sim::Port().open);
  EXPECT_EQ(ModemOpen(1, 1), 1) << "the module is closed again";
  ModemRelease();
}

INSTANTIATE_TEST_SUITE_P(Adapters, Identify, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the port missing, the state must say so and not report a silent adapter, and no byte may
// have been written.
TEST(IdentifyPort, APortThatDoesNotOpenIsToldSo) {
  sim::Reset();
  sim::SetPortPresent(COM1, false);
  const AdapterIdentity identity = IdentifyAdapterOn(1);
  EXPECT_EQ(identity.state, AdapterState::kNotOpened);
  EXPECT_TRUE(sim::HostBytes().empty());
}

// The C here is part of a longer text, as in a broken answer, so it must not count as a receiver's
// request. The resulting state is left open except that it is not kReceiverWaiting.
TEST(IdentifyPort, ACAfterAnOIsNoRequest) {
  sim::Reset();
  ScriptPeer peer;
  sim::AttachPeer(&peer);
  peer.Say(1, "OC");
  const AdapterIdentity identity = IdentifyAdapterOn(1);
  EXPECT_NE(identity.state, AdapterState::kReceiverWaiting);
  EXPECT_EQ(identity.request, 0);
}

}  // namespace
