// Whole updates on the simulated world: the program from its command line
// against the adapter model, along every way out of the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "sim.h"
#include "terminal_adapter.h"

int QuendrixMain(int argc, char** argv);

namespace {

std::string Header(const std::string& product, const std::string& version,
                   const std::string& method = "QUENDRIX YG") {
  return "METHOD: " + method + "\r\nPRODUCT: " + product + "\r\nBOARDID: 7\r\nCPUID: 186\r\n" +
         "VERSION: " + version + "\r\n\x1a\r\n";
}

std::string Image(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

// Texts that identify each numbered message in the output.
const std::vector<std::pair<int, std::string>> kMessageMarks = {
    {0, "Invalid COM port designation."},
    {1, "is not responding."},
    {2, ":  Parameter "},
    {3, ":  File is inaccessible."},
    {4, "File contains an unrecognized parameter."},
    {5, "did not respond with a proper version identifier"},
    {6, "has a more recent version of firmware"},
    {7, "currently has the same version of firmware"},
    {8, "may not be meant for this terminal adapter"},
    {9, "has rejected the Quendrix request"},
    {10, "Incompatible Quendrix protocol method"},
    {11, "too many error retries"},
    {12, "did not accept the Quendrix file"},
    {13, "Quendrix successfully completed."},
    {14, "Quendrix will last a few minutes."},
    {15, "done.\n"},
    {16, "Please wait while the terminal adapter reinitializes"},
    {18, "Could not retrieve current Quendrix password."},
    {19, "is not ready to Quendrix"},
    {20, "Please DO NOT run this program under Windows."},
};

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
    if (number == 15) {
      numbers.push_back(doneSeen ? 17 : 15);
      doneSeen = true;
    } else {
      numbers.push_back(number);
    }
  }
  return numbers;
}

// The tone sequences played, as tone kinds (1 prompt, 2 success, 3 failure).
std::vector<int> TonesPlayed() {
  std::vector<int> on;
  for (const sim::Tone& tone : sim::Tones()) {
    if (tone.hertz != 0)
      on.push_back(tone.hertz);
  }
  std::vector<int> kinds;
  for (size_t i = 0; i + 1 < on.size(); i += 2) {
    if (on[i] == 270 && on[i + 1] == 270)
      kinds.push_back(1);
    if (on[i] == 270 && on[i + 1] == 480)
      kinds.push_back(2);
    if (on[i] == 380 && on[i + 1] == 100)
      kinds.push_back(3);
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
    file_ = dir_.Write("UPDATE.QX", Header("QX-ISDN TA", "3D") + Image(3000));
    settings_.password = "SECRET";
  }

  int Run(const std::string& file) {
    adapter_ = std::make_unique<TerminalAdapter>(settings_);
    sim::AttachPeer(adapter_.get());
    std::vector<std::string> args = {"quendrix", "/C2", file};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    return QuendrixMain(static_cast<int>(args.size()), argv.data());
  }
  int Run() { return Run(file_); }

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
    {"EntryInvalid", "METHOD\r\nPRODUCT: X\r\n", {}, "", "", false, {2}, {}, false, 1},
    {"UnknownKeyword", "FIRMWARE: 3D\r\n", {}, "", "", false, {4}, {}, false, 1},
    {"MethodDiffers",
     Header("QX-ISDN TA", "3D", "QUENDRIX Y"),
     {},
     "",
     "",
     false,
     {10},
     {},
     false,
     1},
    {"PortMissing", "", {}, "", "", true, {1}, {3, 3}, false, 1},
    {"NoPrepareAnswer", "", {Fault::kNoPrepareAnswer}, "", "", false, {1}, {3}, true, 1},
    {"IdentifySilent", "", {Fault::kIdentifySilent}, "", "", false, {1}, {3}, true, 1},
    {"IdentifyError", "", {Fault::kIdentifyError}, "", "", false, {5}, {}, true, 1},
    {"UserDeclines", "", {}, "OTHER TA", "n\r", false, {8}, {1}, true, 1},
    {"DefaultPasswordNotAcknowledged",
     "",
     {Fault::kPasswordQueryError, Fault::kSetPasswordSilent},
     "",
     "",
     false,
     {18, 1},
     {3},
     true,
     1},
    {"StartSilent", "", {Fault::kStartSilent}, "", "", false, {1}, {3}, true, 1},
    {"StartRefused", "", {Fault::kStartRefused}, "", "", false, {9}, {}, true, 1},
    {"StartReplyWithoutMethod",
     "",
     {Fault::kStartReplyWithoutMethod},
     "",
     "",
     false,
     {10},
     {},
     true,
     1},
    {"ReadyWithoutText", "", {Fault::kReadyWithoutText}, "", "", false, {10}, {}, true, 1},
    {"ReceiverNeverAsks", "", {Fault::kNeverSendsG}, "", "", false, {19}, {}, true, 1},
    {"TransferFails", "", {Fault::kCanAfterBlock}, "", "", false, {14, 15, 11}, {3}, true, 1},
    {"SilentAfterTransfer",
     "",
     {Fault::kStayDown},
     "",
     "",
     false,
     {14, 15, 16, 17, 1},
     {3, 3},
     true,
     1},
    {"RejectsImage", "", {Fault::kRejectImage}, "", "", false, {14, 15, 16, 17, 12}, {3}, true, 1},
    {"Success", "", {}, "", "", false, {14, 15, 16, 17, 13}, {2}, true, 0},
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

TEST_F(Update, ADirectoryFailsTheAccessTestBeforeThePortOpens) {
  EXPECT_EQ(Run(dir_.Root()), 2);
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{3});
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
  EXPECT_EQ(received, Header("QX-ISDN TA", "3D") + Image(3000));
  EXPECT_NE(sim::HostBytes().find("AT$Y='SECRET'\r\n"), std::string::npos);
  EXPECT_EQ(sim::Transcript().find("SECRET"), std::string::npos);
}

TEST_F(Update, AdapterAlreadyWaitingGetsTheFileAtOnce) {
  settings_.faults.insert(Fault::kDownloadAtOpen);
  ASSERT_EQ(Run(), 0);
  const std::string host = sim::HostBytes();
  ASSERT_GE(host.size(), 3u);
  EXPECT_EQ(host.substr(0, 3), std::string("\x01\x00\xff", 3));
  EXPECT_EQ(MessagesIn(sim::Transcript()), (std::vector<int>{14, 15, 16, 17, 13}));
}

TEST_F(Update, ProductMismatchAnsweredYesThenTheSameVersion) {
  settings_.product = "OTHER TA";
  settings_.revision = "3D";
  sim::QueueText(100000, "y\r");
  sim::QueueText(200000, "yes\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(MessagesIn(sim::Transcript()), (std::vector<int>{8, 7, 14, 15, 16, 17, 13}));
  EXPECT_EQ(TonesPlayed(), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(Count(sim::Transcript(), "Do you wish to Quendrix this version anyway? (Y/N) "), 1u);
  EXPECT_EQ(Count(sim::Transcript(), "Proceed with Quendrix anyway? (Y/N) "), 1u);
}

TEST_F(Update, NewerAdapterFirmwareAsksAboutTheEarlierVersion) {
  settings_.revision = "4A";
  sim::QueueText(100000, "n\r");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{6});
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
    EXPECT_EQ(MessagesIn(sim::Transcript()).front(), path.defaultSet ? 18 : 14);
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
  EXPECT_EQ(MessagesIn(sim::Transcript()), (std::vector<int>{18, 1}));
  // Six reads, each after its pause: the framing's empty read, the ERROR line
  // that is passed over, then four silent reads make the fifth MR_NONE.
  EXPECT_EQ(SentAt("AT&F\r\n") - SentAt("AT%P1="), 6 * 500 + 4 * 2500 + 230);
}

TEST_F(Update, LabelsInAnyCaseWithBlanksAndTabs) {
  settings_.identifyLines = {"isdn product name: \t QX-ISDN TA", "Software Revision:\t3C "};
  ASSERT_EQ(Run(), 0);
  EXPECT_NE(sim::Transcript().find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C \n\n"),
            std::string::npos);
  EXPECT_EQ(MessagesIn(sim::Transcript()), (std::vector<int>{14, 15, 16, 17, 13}));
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
      {"Prepare", Fault::kNoPrepareAnswer, "AT&FE0\\Q3\r\n", "AT&F\r\n", 500 + 2 * (2500 + 500)},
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
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{19});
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

TEST_F(Update, CtrlBreakDuringTheTransferChangesNothing) {
  sim::SetLineTiming(true);
  sim::SetBreakCheckState(1);
  bool raised = false;
  sim::OnConsoleChange([&raised] {
    const std::string out = sim::Transcript();
    if (!raised && out.size() >= 25 &&
        out.compare(out.size() - 25, 25, "Quendrix is proceeding...") == 0) {
      raised = true;
      sim::RaiseBreakAt(sim::NowMs() + 500);
    }
  });
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(raised);
  EXPECT_EQ(sim::BreakHandlerCalls(), 1);
  EXPECT_FALSE(sim::BreakEndedProgram());
  EXPECT_EQ(sim::BreakCheckState(), 1);
  EXPECT_EQ(MessagesIn(sim::Transcript()), (std::vector<int>{14, 15, 16, 17, 13}));
  sim::OnConsoleChange(nullptr);
}

}  // namespace
