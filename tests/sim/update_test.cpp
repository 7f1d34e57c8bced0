// Whole updates on the simulated world: the program from its command line
// against the adapter model, along every way out of the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "keyboard.h"
#include "message.h"
#include "scratch_dir.h"
#include "main.h"
#include "sim.h"
#include "terminal_adapter.h"
#include "test_peers.h"

namespace {

// Texts that identify each numbered message in the output.
const std::vector<std::pair<int, std::string>> kMessageMarks = {
    {MSG_INVALID_PORT, "Invalid COM port designation."},
    {MSG_NOT_RESPONDING, "is not responding."},
    {MSG_PARAMETER_INVALID, ":  Parameter "},
    {MSG_FILE_INACCESSIBLE, ":  File is inaccessible."},
    {MSG_UNRECOGNIZED_PARAMETER, "File contains an unrecognized parameter."},
    {MSG_NO_VERSION_IDENTIFIER, "did not respond with a proper version identifier"},
    {MSG_NEWER_FIRMWARE, "has a more recent version of firmware"},
    {MSG_SAME_FIRMWARE, "currently has the same version of firmware"},
    {MSG_OTHER_PRODUCT, "may not be meant for this terminal adapter"},
    {MSG_REQUEST_REJECTED, "has rejected the Quendrix request"},
    {MSG_INCOMPATIBLE_METHOD, "Incompatible Quendrix protocol method"},
    {MSG_TOO_MANY_RETRIES, "too many error retries"},
    {MSG_FILE_NOT_ACCEPTED, "did not accept the Quendrix file"},
    {MSG_COMPLETED, "Quendrix successfully completed."},
    {MSG_PROCEEDING, "Quendrix will last a few minutes."},
    {MSG_TRANSFER_DONE, "done.\n"},
    {MSG_REINITIALIZING, "Please wait while the terminal adapter reinitializes"},
    {MSG_DEFAULT_PASSWORD, "Could not retrieve current Quendrix password."},
    {MSG_NOT_READY, "is not ready to Quendrix"},
    {MSG_UNDER_WINDOWS, "Please DO NOT run this program under Windows."},
};

std::vector<int> AfterTheTransfer(int outcome) {
  return {MSG_PROCEEDING, MSG_TRANSFER_DONE, outcome};
}

std::vector<int> AfterTheRestart(int outcome) {
  return {MSG_PROCEEDING, MSG_TRANSFER_DONE, MSG_REINITIALIZING, MSG_RESTART_DONE, outcome};
}

// The numbered messages in the order they were written; the second "done."
// is message 17.
std::vector<int> MessagesIn(const std::string& out) {
  std::vector<std::pair<size_t, int>> found;
  for (const auto& [number, mark] : kMessageMarks) {
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
      found.push_back({at, number});
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<int> numbers;
  bool doneSeen = false;
  for (const auto& [at, number] : found) {
    if (number == MSG_TRANSFER_DONE) {
      numbers.push_back(doneSeen ? MSG_RESTART_DONE : MSG_TRANSFER_DONE);
      doneSeen = true;
    } else {
      numbers.push_back(number);
    }
  }
  return numbers;
}

// The tone sequences played, as tone kinds.
std::vector<int> TonesPlayed() {
  std::vector<int> on;
  for (const sim::Tone& tone : sim::Tones()) {
    if (tone.hertz != 0)
      on.push_back(tone.hertz);
  }
  std::vector<int> kinds;
  for (size_t i = 0; i + 1 < on.size(); i += 2) {
    if (on[i] == 270 && on[i + 1] == 270)
      kinds.push_back(TONE_PROMPT);
    if (on[i] == 270 && on[i + 1] == 480)
      kinds.push_back(TONE_SUCCESS);
    if (on[i] == 380 && on[i + 1] == 100)
      kinds.push_back(TONE_FAILURE);
  }
  return kinds;
}

// When the program started to put this text on the line, in ms.
int64_t SentAt(const std::string& text, size_t occurrence = 0) {
  std::string host;
  std::vector<int64_t> times;
  for (const sim::LineByte& b : sim::LineLog()) {
    if (!b.fromHost)
      continue;
    host += static_cast<char>(b.byte);
    times.push_back(b.timeUs);
  }
  size_t at = host.find(text);
  for (size_t i = 0; i < occurrence && at != std::string::npos; ++i)
    at = host.find(text, at + 1);
  return at == std::string::npos ? -1 : times[at] / 1000;
}

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    unsetenv("QUENDRIX_PASSWORD");
    file_ = dir_.Write("UPDATE.QX", UpdateHeader("QX-ISDN TA", "3D") + Payload(3000));
    settings_.password = "SECRET";
  }

  int Run(const std::string& file) {
    adapter_ = std::make_unique<TerminalAdapter>(settings_);
    return RunAgainst(adapter_.get(), file);
  }
  int Run() { return Run(file_); }
  int RunAgainst(LinePeer* peer, const std::string& file) {
    sim::AttachPeer(peer);
    std::vector<std::string> args = {"quendrix", "/C2", file};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    return QuendrixMain(static_cast<int>(args.size()), argv.data());
  }

  ScratchDir dir_;
  std::string file_;
  AdapterSettings settings_;
  std::unique_ptr<TerminalAdapter> adapter_;
};

struct Outcome {
  const char* name;
  std::string header;  // empty: the fixture's good file
  std::vector<Fault> faults;
  std::string adapterProduct;
  std::string keys;
  bool portMissing;
  std::vector<int> messages;
  std::vector<int> tones;
  bool closed;
  int status;
};

const std::vector<Outcome> kOutcomes = {
    {"EntryInvalid",
     "METHOD\r\nPRODUCT: X\r\n",
     {},
     "",
     "",
     false,
     {MSG_PARAMETER_INVALID},
     {},
     false,
     1},
    {"UnknownKeyword",
     "FIRMWARE: 3D\r\n",
     {},
     "",
     "",
     false,
     {MSG_UNRECOGNIZED_PARAMETER},
     {},
     false,
     1},
    {"MethodDiffers",
     UpdateHeader("QX-ISDN TA", "3D", "QUENDRIX Y"),
     {},
     "",
     "",
     false,
     {MSG_INCOMPATIBLE_METHOD},
     {},
     false,
     1},
    {"PortMissing",
     "",
     {},
     "",
     "",
     true,
     {MSG_NOT_RESPONDING},
     {TONE_FAILURE, TONE_FAILURE},
     false,
     1},
    {"NoPrepareAnswer",
     "",
     {Fault::kNoPrepareAnswer},
     "",
     "",
     false,
     {MSG_NOT_RESPONDING},
     {TONE_FAILURE},
     true,
     1},
    {"IdentifySilent",
     "",
     {Fault::kIdentifySilent},
     "",
     "",
     false,
     {MSG_NOT_RESPONDING},
     {TONE_FAILURE},
     true,
     1},
    {"IdentifyError",
     "",
     {Fault::kIdentifyError},
     "",
     "",
     false,
     {MSG_NO_VERSION_IDENTIFIER},
     {},
     true,
     1},
    {"UserDeclines", "", {}, "OTHER TA", "n\r", false, {MSG_OTHER_PRODUCT}, {TONE_PROMPT}, true, 4},
    {"DefaultPasswordNotAcknowledged",
     "",
     {Fault::kPasswordQueryError, Fault::kSetPasswordSilent},
     "",
     "",
     false,
     {MSG_DEFAULT_PASSWORD, MSG_NOT_RESPONDING},
     {TONE_FAILURE},
     true,
     1},
    {"StartSilent",
     "",
     {Fault::kStartSilent},
     "",
     "",
     false,
     {MSG_NOT_RESPONDING},
     {TONE_FAILURE},
     true,
     1},
    {"StartRefused",
     "",
     {Fault::kStartRefused},
     "",
     "",
     false,
     {MSG_REQUEST_REJECTED},
     {},
     true,
     1},
    {"StartReplyWithoutMethod",
     "",
     {Fault::kStartReplyWithoutMethod},
     "",
     "",
     false,
     {MSG_INCOMPATIBLE_METHOD},
     {},
     true,
     1},
    {"ReadyWithoutText",
     "",
     {Fault::kReadyWithoutText},
     "",
     "",
     false,
     {MSG_INCOMPATIBLE_METHOD},
     {},
     true,
     1},
    {"ReceiverNeverAsks", "", {Fault::kNeverSendsG}, "", "", false, {MSG_NOT_READY}, {}, true, 1},
    {"TransferFails",
     "",
     {Fault::kCanAfterBlock},
     "",
     "",
     false,
     AfterTheTransfer(MSG_TOO_MANY_RETRIES),
     {TONE_FAILURE},
     true,
     1},
    {"SilentAfterTransfer",
     "",
     {Fault::kStayDown},
     "",
     "",
     false,
     AfterTheRestart(MSG_NOT_RESPONDING),
     {TONE_FAILURE, TONE_FAILURE},
     true,
     1},
    {"RejectsImage",
     "",
     {Fault::kRejectImage},
     "",
     "",
     false,
     AfterTheRestart(MSG_FILE_NOT_ACCEPTED),
     {TONE_FAILURE},
     true,
     1},
    {"Success", "", {}, "", "", false, AfterTheRestart(MSG_COMPLETED), {TONE_SUCCESS}, true, 0},
};

TEST_F(Update, EveryWayOut) {
  for (const Outcome& row : kOutcomes) {
    SCOPED_TRACE(row.name);
    sim::Reset();
    settings_ = AdapterSettings();
    settings_.password = "SECRET";
    for (Fault fault : row.faults)
      settings_.faults.insert(fault);
    if (!row.adapterProduct.empty())
      settings_.product = row.adapterProduct;
    if (row.portMissing)
      sim::SetPortPresent(1, false);
    if (!row.keys.empty())
      sim::QueueText(100000, row.keys);
    std::string file = row.header.empty() ? file_ : dir_.Write("ROW.QX", row.header);

    int status = Run(file);

    EXPECT_EQ(MessagesIn(sim::Transcript()), row.messages);
    EXPECT_EQ(TonesPlayed(), row.tones);
    EXPECT_EQ(sim::Port().closes, row.closed ? 1 : 0);
    EXPECT_FALSE(sim::Port().open);
    if (row.closed) {
      const std::string host = sim::HostBytes();
      EXPECT_EQ(host.substr(host.size() - 6), "AT&F\r\n");
      EXPECT_FALSE(sim::Port().rts);
      EXPECT_FALSE(sim::Port().dtr);
    }
    EXPECT_EQ(status, row.status);
  }
}

const std::string kDefaultDevice =
    "quendrix: COM2 is /dev/ttyS1 by default; QUENDRIX_COM2 can name another device\n";

// The image line after a failed restart, with the fixture file's size.
std::string Delivered(const std::string& after) {
  const size_t bytes = (UpdateHeader("QX-ISDN TA", "3D") + Payload(3000)).size();
  return "quendrix: the image was sent whole and acknowledged (" + std::to_string(bytes) +
         " bytes); then the adapter " + after + "\n";
}

struct Cause {
  const char* name;
  std::vector<Fault> faults;
  std::optional<std::string> revisionAfter;
  std::string chatter;  // not empty: instead of an adapter, a far end that says this twice a second
  std::string err;
  int status;
};

const std::vector<Cause> kCauses = {
    {"NothingCameBack",
     {Fault::kSilent},
     {},
     "",
     kDefaultDevice + "quendrix: nothing came back on /dev/ttyS1 since it was opened\n",
     1},
    {"OnlyTheEcho",
     {Fault::kNoPrepareAnswer},
     {},
     "",
     kDefaultDevice +
         "quendrix: only the echo of the commands came back on /dev/ttyS1, no answer\n",
     1},
    {"AnsweredThenStopped",
     {Fault::kIdentifySilent},
     {},
     "",
     kDefaultDevice +
         "quendrix: the adapter on /dev/ttyS1 answered at first, then stopped answering\n",
     1},
    {"SomethingElseAnswers",
     {},
     {},
     "Welcome\r\n",
     kDefaultDevice +
         "quendrix: something answered on /dev/ttyS1, but not as a terminal adapter does\n",
     1},
    {"OnlyNoise",
     {},
     {},
     "\xf0\x0f\xff\x80\x81",
     kDefaultDevice + "quendrix: only bytes that are no answer came back on /dev/ttyS1: a line at "
                      "another speed, "
                      "or no terminal adapter\n",
     1},
    {"ReceiverCancels",
     {Fault::kCanAfterBlock},
     {},
     "",
     "quendrix: the transfer failed: cancelled by the receiver\n",
     1},
    {"EndOfFileNeverAnswered",
     {Fault::kNeverAnswersEot},
     {},
     "",
     "quendrix: the transfer failed: too many errors\n",
     1},
    {"SilentAfterTheRestart", {Fault::kStayDown}, {}, "", Delivered("did not answer again"), 1},
    {"ImageRejected", {Fault::kRejectImage}, {}, "", Delivered("refused it"), 1},
    {"BatchEndRefused", {Fault::kRefuseBatchEnd}, {}, "", Delivered("refused it"), 1},
    {"NewFirmwareRuns",
     {},
     "3D",
     "",
     "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3D\"\n",
     0},
    {"TheSameVersionSpelledOtherwise",
     {},
     "3d",
     "",
     "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3d\"\n",
     0},
    {"OldFirmwareStillRuns",
     {},
     {},
     "",
     "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision \"3C\"\n"
     "quendrix: warning: the adapter reports revision \"3C\", but the file's VERSION is \"3D\"; "
     "the new firmware may not be running\n",
     0},
    {"NoIdentificationAfterTheRestart",
     {Fault::kDownloadAtOpen, Fault::kIdentifySilent},
     "3D",
     "",
     "quendrix: the adapter did not answer its identification after its restart; which firmware "
     "runs is not known\n",
     0},
    {"ErrorToTheIdentificationAfterTheRestart",
     {Fault::kDownloadAtOpen, Fault::kIdentifyError},
     "3D",
     "",
     "quendrix: the adapter answered ERROR to its identification after its restart; which "
     "firmware runs is not known\n",
     0},
};

// Each cause is said on standard error, and only there: the numbered messages
// stay as they were.
TEST_F(Update, CausesOnStandardError) {
  for (const Cause& row : kCauses) {
    SCOPED_TRACE(row.name);
    sim::Reset();
    settings_ = AdapterSettings();
    settings_.password = "SECRET";
    settings_.faults.insert(row.faults.begin(), row.faults.end());
    settings_.revisionAfterRestart = row.revisionAfter;
    ScriptPeer chatter;
    for (int64_t atMs = 0; atMs < 60000; atMs += 500)
      chatter.Say(atMs, row.chatter);
    const int status = row.chatter.empty() ? Run() : RunAgainst(&chatter, file_);
    EXPECT_EQ(sim::ErrorOutput(), row.err);
    EXPECT_EQ(sim::Transcript().find("quendrix:"), std::string::npos);
    EXPECT_EQ(status, row.status);
  }
}

TEST_F(Update, ADirectoryFailsTheAccessTestBeforeThePortOpens) {
  EXPECT_EQ(Run(dir_.Root()), 2);
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{MSG_FILE_INACCESSIBLE});
  EXPECT_EQ(sim::ErrorOutput(), "quendrix: " + dir_.Root() + ": a directory, not a regular file\n");
  EXPECT_EQ(sim::Port().opens, 0);
}

TEST_F(Update, SuccessShowsBothBlocksAndDeliversTheWholeFile) {
  ASSERT_EQ(Run(), 0);
  const std::string out = sim::Transcript();
  EXPECT_NE(out.find("Quendrix file (" + file_ + "):\n  QX-ISDN TA\n  3D\n\n"), std::string::npos);
  EXPECT_NE(out.find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C\n\n"), std::string::npos);
  ASSERT_EQ(adapter_->files().size(), 1u);
  std::string received(adapter_->files()[0].data.begin(), adapter_->files()[0].data.end());
  EXPECT_EQ(received, UpdateHeader("QX-ISDN TA", "3D") + Payload(3000));
  EXPECT_NE(sim::HostBytes().find("AT$Y='SECRET'\r\n"), std::string::npos);
  EXPECT_EQ(sim::Transcript().find("SECRET"), std::string::npos);
}

TEST_F(Update, AdapterAlreadyWaitingGetsTheFileAtOnce) {
  settings_.faults.insert(Fault::kDownloadAtOpen);
  ASSERT_EQ(Run(), 0);
  const std::string host = sim::HostBytes();
  ASSERT_GE(host.size(), 3u);
  EXPECT_EQ(host.substr(0, 3), std::string("\x01\x00\xff", 3));
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheRestart(MSG_COMPLETED));
}

TEST_F(Update, ProductMismatchAnsweredYesThenTheSameVersion) {
  settings_.product = "OTHER TA";
  settings_.revision = "3D";
  sim::QueueText(100000, "y\r");
  sim::QueueText(200000, "yes\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(
      MessagesIn(sim::Transcript()),
      (std::vector<int>{MSG_OTHER_PRODUCT, MSG_SAME_FIRMWARE, MSG_PROCEEDING, MSG_TRANSFER_DONE,
                        MSG_REINITIALIZING, MSG_RESTART_DONE, MSG_COMPLETED}));
  EXPECT_EQ(TonesPlayed(), (std::vector<int>{TONE_PROMPT, TONE_PROMPT, TONE_SUCCESS}));
  EXPECT_EQ(Count(sim::Transcript(), "Do you wish to Quendrix this version anyway? (Y/N) "), 1u);
  EXPECT_EQ(Count(sim::Transcript(), "Proceed with Quendrix anyway? (Y/N) "), 1u);
}

TEST_F(Update, NewerAdapterFirmwareAsksAboutTheEarlierVersion) {
  settings_.revision = "4A";
  sim::QueueText(100000, "n\r");
  EXPECT_EQ(Run(), EXIT_DECLINED);
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{MSG_NEWER_FIRMWARE});
  EXPECT_NE(sim::Transcript().find("Do you wish to Quendrix the earlier version anyway? (Y/N) "),
            std::string::npos);
}

struct PasswordPath {
  const char* name;
  std::string adapterPassword;
  std::vector<Fault> faults;
  std::string setting;  // QUENDRIX_PASSWORD, empty: unset
  bool defaultSet;
  std::string sent;  // the password the start command carries
};

TEST_F(Update, PasswordPaths) {
  const std::vector<PasswordPath> paths = {
      {"TextThenOk", "SECRET", {}, "", false, "SECRET"},
      {"OkAlone", "", {}, "", true, "KAPRIVON"},
      {"Error", "SECRET", {Fault::kPasswordQueryError}, "", true, "KAPRIVON"},
      {"Silence", "SECRET", {Fault::kPasswordQuerySilent}, "", true, "KAPRIVON"},
      {"Setting", "", {}, "Other Word", true, "Other Word"},
  };
  for (const PasswordPath& path : paths) {
    SCOPED_TRACE(path.name);
    sim::Reset();
    settings_ = AdapterSettings();
    settings_.password = path.adapterPassword;
    for (Fault fault : path.faults)
      settings_.faults.insert(fault);
    if (path.setting.empty()) {
      unsetenv("QUENDRIX_PASSWORD");
    } else {
      setenv("QUENDRIX_PASSWORD", path.setting.c_str(), 1);
    }
    EXPECT_EQ(Run(), 0);
    const std::string host = sim::HostBytes();
    EXPECT_EQ(MessagesIn(sim::Transcript()).front(),
              path.defaultSet ? MSG_DEFAULT_PASSWORD : MSG_PROCEEDING);
    EXPECT_EQ(host.find("AT%P1=" + path.sent + "\r\n") != std::string::npos, path.defaultSet);
    EXPECT_NE(host.find("AT$Y='" + path.sent + "'\r\n"), std::string::npos);
    EXPECT_EQ(sim::Transcript().find(path.sent), std::string::npos);
  }
  unsetenv("QUENDRIX_PASSWORD");
}

TEST_F(Update, ErrorToTheSetPasswordCommandDoesNotEndItsWait) {
  settings_.password = "";
  settings_.faults.insert(Fault::kSetPasswordError);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(MessagesIn(sim::Transcript()),
            (std::vector<int>{MSG_DEFAULT_PASSWORD, MSG_NOT_RESPONDING}));
  // Six reads, each after its pause: the framing's empty read, the ERROR line
  // that is passed over, then four silent reads make the fifth MR_NONE.
  EXPECT_EQ(SentAt("AT&F\r\n") - SentAt("AT%P1="), 6 * 500 + 4 * 2500 + 230);
}

TEST_F(Update, LabelsInAnyCaseWithBlanksAndTabs) {
  settings_.identifyLines = {"isdn product name: \t QX-ISDN TA", "Software Revision:\t3C "};
  ASSERT_EQ(Run(), 0);
  EXPECT_NE(sim::Transcript().find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C \n\n"),
            std::string::npos);
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheRestart(MSG_COMPLETED));
}

// The progress text of the port's opening stays on its line for the early
// exits and is cleared on the way to the adapter block and to the transfer.
TEST_F(Update, ProgressLineClearedOnlyOnTheWayOn) {
  auto screenHas = [](const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (sim::ScreenRow(row).find(text) != std::string::npos)
        return true;
    }
    return false;
  };
  settings_.faults.insert(Fault::kIdentifyError);
  Run();
  EXPECT_TRUE(screenHas("Reading terminal adapter parameters...The terminal adapter did"));

  sim::Reset();
  settings_ = AdapterSettings();
  Run();
  EXPECT_FALSE(screenHas("Reading terminal adapter parameters..."));
  EXPECT_TRUE(screenHas("Terminal adapter (COM2):"));

  sim::Reset();
  settings_.faults.insert(Fault::kDownloadAtOpen);
  Run();
  EXPECT_FALSE(screenHas("Reading terminal adapter parameters..."));
  EXPECT_TRUE(screenHas("Quendrix is proceeding...done."));
}

TEST_F(Update, TextFromTheFileAndTheAdapterIsShownInert) {
  const std::string product = "QX\x1b[2J\x1b]0;title\aTA";
  const std::string name = dir_.Path("UP\x1b[1mDATE\x7f.QX");
  dir_.Write("UP\x1b[1mDATE\x7f.QX", UpdateHeader(product, "3D\r\b") + Payload(100));
  settings_.product = product;
  settings_.revision = "3C\x1b[?25l";
  ASSERT_EQ(Run(name), 0);
  const std::string out = sim::Transcript();
  EXPECT_EQ(out.find_first_of("\x1b\a\x7f\b"), std::string::npos);
  EXPECT_NE(out.find("Quendrix file (" + dir_.Path("UP?[1mDATE?.QX") +
                     "):\n  QX?[2J?]0;title?TA\n  3D?\n\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  QX?[2J?]0;title?TA\n  3C?[?25l\n\n"), std::string::npos) << out;
}

struct WaitingLoop {
  const char* name;
  Fault fault;
  std::string from;  // the command that starts the wait
  std::string to;    // the next command after it
  int64_t ms;
};

TEST_F(Update, WaitingLoopsKeepTheirCountsAndPauses) {
  const std::vector<WaitingLoop> loops = {
      // The echo of the command line is the first of the three counted results.
      {"Prepare", Fault::kNoPrepareAnswer, "AT&FE0\\Q3\r\n", CancelSequence(),
       500 + 2 * (2500 + 500)},
      {"Identify", Fault::kIdentifySilent, "ATI8\r\n", "AT&F\r\n", 3 * (50 + 2500)},
      {"Password", Fault::kPasswordQuerySilent, "AT%P1?\r\n", "AT%P1=", 3 * (500 + 2500)},
      {"SetPassword", Fault::kSetPasswordSilent, "AT%P1=", "AT&F\r\n", 5 * (500 + 2500)},
      {"Start", Fault::kStartSilent, "AT$Y=", "AT&F\r\n", 5 * (50 + 2500)},
  };
  for (const WaitingLoop& loop : loops) {
    SCOPED_TRACE(loop.name);
    sim::Reset();
    settings_ = AdapterSettings();
    settings_.faults.insert(loop.fault);
    Run();
    const int64_t from = SentAt(loop.from);
    ASSERT_GE(from, 0);
    // Closing after a failure plays the failure tone first.
    const int64_t tone = loop.to == "AT&F\r\n" ? 230 : 0;
    EXPECT_EQ(SentAt(loop.to) - from, loop.ms + tone);
  }
}

TEST_F(Update, ReceiverWaitIsThreeProbesOfSixSeconds) {
  settings_.faults.insert(Fault::kNeverSendsG);
  Run();
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{MSG_NOT_READY});
  // Four reads 50 ms apart take the start reply up to READY; three silent
  // probes of six one-second time-outs follow.
  EXPECT_EQ(SentAt("AT&F\r\n") - SentAt("AT$Y="), 4 * 50 + 3 * 6 * 1000);
}

TEST_F(Update, RestartPollSendsTwentyOneAttentionCommands) {
  settings_.faults.insert(Fault::kStayDown);
  Run();
  std::vector<int64_t> polls;
  for (size_t i = 0;; ++i) {
    int64_t at = SentAt("AT\r\n", i);
    if (at < 0)
      break;
    polls.push_back(at);
  }
  ASSERT_EQ(polls.size(), 21u);
  for (size_t i = 1; i < polls.size(); ++i)
    EXPECT_EQ(polls[i] - polls[i - 1], 1000 + 2500);
}

// Calls raise half a second into the transfer, at the line time of 19200 baud.
class DuringTheTransfer : public Update {
 protected:
  void SetUp() override {
    Update::SetUp();
    sim::SetLineTiming(true);
  }
  void TearDown() override { sim::OnConsoleChange(nullptr); }
  void Raise(void (*raise)(int64_t atMs)) {
    sim::OnConsoleChange([this, raise] {
      const std::string out = sim::Transcript();
      const std::string proceeding = "Quendrix is proceeding...";
      if (!raised_ && out.size() >= proceeding.size() &&
          out.compare(out.size() - proceeding.size(), proceeding.size(), proceeding) == 0) {
        raised_ = true;
        raise(sim::NowMs() + 500);
      }
    });
  }
  bool raised_ = false;
};

TEST_F(DuringTheTransfer, CtrlBreakChangesNothing) {
  sim::SetBreakCheckState(1);
  Raise(sim::RaiseBreakAt);
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(raised_);
  EXPECT_EQ(sim::BreakHandlerCalls(), 1);
  EXPECT_FALSE(sim::BreakEndedProgram());
  EXPECT_EQ(sim::BreakCheckState(), 1);
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheRestart(MSG_COMPLETED));
}

TEST_F(DuringTheTransfer, ATerminationStopsItAsEscapeDoes) {
  Raise(sim::RaiseTerminateAt);
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(raised_);
  EXPECT_FALSE(sim::TerminateEndedProgram());
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheTransfer(MSG_TOO_MANY_RETRIES));
  EXPECT_EQ(TonesPlayed(), std::vector<int>{TONE_FAILURE});
  EXPECT_EQ(sim::Port().closes, 1);
  const std::string host = sim::HostBytes();
  const std::string cancel = CancelSequence();
  EXPECT_EQ(host.substr(host.size() - cancel.size() - 6), cancel + "AT&F\r\n");
  EXPECT_TRUE(adapter_->cancelSeen());
}

void PressEscapeAt(int64_t atMs) {
  sim::QueueKeys(atMs, {KEY_ESCAPE});
}

void HoldTheLineAt(int64_t atMs) {
  sim::HoldCtsLow(atMs, atMs + 600000);
}

TEST_F(DuringTheTransfer, EachWayItStopsIsToldInTheSendersWords) {
  const struct {
    const char* name;
    void (*raise)(int64_t atMs);
    std::string cause;
  } cases[] = {
      {"Escape", PressEscapeAt, "aborted with Escape"},
      {"Termination", sim::RaiseTerminateAt, "stopped by a termination request"},
      {"LineHeldUp", HoldTheLineAt, "the line stopped taking data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    sim::SetLineTiming(true);
    raised_ = false;
    Raise(c.raise);
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(raised_);
    EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheTransfer(MSG_TOO_MANY_RETRIES));
    EXPECT_EQ(sim::ErrorOutput(), "quendrix: the transfer failed: " + c.cause + "\n");
  }
}

}  // namespace
