// Whole updates on the simulated world: the program from its command line
// against the adapter model, along every way out of the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "keyboard.h"
#include "message.h"
#include "named_row.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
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

// Messages of a run that ends with the transfer itself. The transfer line is finished with "done."
// even when the transfer failed, so that number stands before a failure too.
std::vector<int> AfterTheTransfer(int outcome) {
  return {MSG_PROCEEDING, MSG_TRANSFER_DONE, outcome};
}

// Messages of a run that got as far as waiting for the adapter to come back. The second "done." is
// expected even when the adapter stays silent or refuses the image.
std::vector<int> AfterTheRestart(int outcome) {
  return {MSG_PROCEEDING, MSG_TRANSFER_DONE, MSG_REINITIALIZING, MSG_RESTART_DONE, outcome};
}

// The numbered messages in the order they were written; the second "done."
// is message 17.
std::vector<int> MessagesIn(const std::string& out) {
  std::vector<std::pair<size_t, int>> found;
  for (const auto& [number, mark] : kMessageMarks) {
    // The search goes on one character behind each hit, so a message written twice is listed twice
    // and a needless repetition fails the comparison.
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
      found.push_back({at, number});
    }
  }
  // Pairs compare by offset first, which turns the order of the table into the order of the
  // output.
  std::sort(found.begin(), found.end());
  std::vector<int> numbers;
  bool doneSeen = false;
  for (const auto& [at, number] : found) {
    if (number == MSG_TRANSFER_DONE) {
      // Both messages show the same text and the table holds it once, so only the position tells
      // them apart: the first hit belongs to the transfer, any later one to the restart.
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
    // Entries of 0 hertz are the pauses. Without them the two notes of one sequence stand next to
    // each other.
    if (tone.hertz != 0)
      on.push_back(tone.hertz);
  }
  std::vector<int> kinds;
  // The notes are taken in pairs: 270, 480, 380, 100 gives TONE_SUCCESS, then TONE_FAILURE. A pair
  // that matches none of the three kinds adds nothing, and neither does a single note left over at
  // the end.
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

// Overlapping hits would count separately, because the search resumes one character further on and
// not behind the needle.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

using Update = SimUpdate;

// One way out of the update: what the program meets, and what it shows,
// plays and leaves behind. Each row sets the fields it needs.
struct Outcome {
  std::string name;
  std::string header;  // empty: the fixture's good file
  std::vector<Fault> faults;
  std::string adapterProduct;   // empty: the model's own
  std::string adapterRevision;  // empty: the model's own
  std::string adapterPassword = "SECRET";
  // Due at 100 seconds on the virtual clock; rows that meet no question leave it empty.
  std::string keys;
  bool portMissing = false;
  std::vector<int> messages;
  // Empty means that no tone may sound, not that the tones are left unchecked.
  std::vector<int> tones;
  // Tells whether the port was opened and closed again. It is false for a file that is refused
  // before the port is touched, and for a port that is missing.
  bool closed = true;
  // The default is the status of a run that ends before the start command or is refused by it.
  // Rows that hear no answer to that command, or fail later, have 5; a declined update has 4 and a
  // completed one 0.
  int status = 1;
  // Not empty: every command line the adapter got, in order; a declined
  // update leaves the adapter's password as it was.
  std::vector<std::string> commands;
  Additions additions;  // what the line adds to the adapter's answers
};

void PrintTo(const Outcome& row, std::ostream* out) {
  *out << row.name;
}

// Every row begins with the defaults of Outcome, and its lambda changes only what differs from
// them. A new field therefore needs a default that suits the rows already here.
const auto Row = NamedRow<Outcome>;

const Outcome kOutcomes[] = {
    Row("EntryInvalid",
        [](Outcome& r) {
          r.header = "METHOD\r\nPRODUCT: X\r\n";
          r.messages = {MSG_PARAMETER_INVALID};
          r.closed = false;
        }),
    Row("UnknownKeyword",
        [](Outcome& r) {
          r.header = "FIRMWARE: 3D\r\n";
          r.messages = {MSG_UNRECOGNIZED_PARAMETER};
          r.closed = false;
        }),
    Row("MethodDiffers",
        [](Outcome& r) {
          r.header = UpdateHeader("QX-ISDN TA", "3D", "QUENDRIX Y");
          r.messages = {MSG_INCOMPATIBLE_METHOD};
          r.closed = false;
        }),
    Row("PortMissing",
        [](Outcome& r) {
          r.portMissing = true;
          r.messages = {MSG_NOT_RESPONDING};
          r.tones = {TONE_FAILURE, TONE_FAILURE};
          r.closed = false;
        }),
    Row("NoPrepareAnswer",
        [](Outcome& r) {
          r.faults = {Fault::kNoPrepareAnswer};
          r.messages = {MSG_NOT_RESPONDING};
          r.tones = {TONE_FAILURE};
        }),
    Row("IdentifySilent",
        [](Outcome& r) {
          r.faults = {Fault::kIdentifySilent};
          r.messages = {MSG_NOT_RESPONDING};
          r.tones = {TONE_FAILURE};
        }),
    Row("IdentifyError",
        [](Outcome& r) {
          r.faults = {Fault::kIdentifyError};
          r.messages = {MSG_NO_VERSION_IDENTIFIER};
        }),
    Row("UserDeclines",
        [](Outcome& r) {
          r.adapterProduct = "OTHER TA";
          r.keys = "n\r";
          r.messages = {MSG_OTHER_PRODUCT};
          r.tones = {TONE_PROMPT};
          r.status = 4;
          r.commands = DeclinedCommands();
        }),
    Row("UserDeclinesAnAdapterWithoutPassword",
        [](Outcome& r) {
          r.adapterProduct = "OTHER TA";
          r.adapterPassword = "";
          r.keys = "n\r";
          r.messages = {MSG_OTHER_PRODUCT};
          r.tones = {TONE_PROMPT};
          r.status = 4;
          r.commands = DeclinedCommands();
        }),
    Row("UserDeclinesTheEarlierVersion",
        [](Outcome& r) {
          r.adapterRevision = "4A";
          r.adapterPassword = "";
          r.keys = "n\r";
          r.messages = {MSG_NEWER_FIRMWARE};
          r.tones = {TONE_PROMPT};
          r.status = 4;
          r.commands = DeclinedCommands();
        }),
    Row("UserDeclinesTheSameVersion",
        [](Outcome& r) {
          r.adapterRevision = "3D";
          r.adapterPassword = "";
          r.keys = "n\r";
          r.messages = {MSG_SAME_FIRMWARE};
          r.tones = {TONE_PROMPT};
          r.status = 4;
          r.commands = DeclinedCommands();
        }),
    Row("DefaultPasswordNotAcknowledged",
        [](Outcome& r) {
          r.faults = {Fault::kPasswordQueryError, Fault::kSetPasswordSilent};
          r.messages = {MSG_DEFAULT_PASSWORD, MSG_NOT_RESPONDING};
          r.tones = {TONE_FAILURE};
        }),
    Row("StartSilent",
        [](Outcome& r) {
          r.faults = {Fault::kStartSilent};
          r.messages = {MSG_NOT_RESPONDING};
          r.tones = {TONE_FAILURE};
          r.status = 5;
        }),
    // The receiver's start requests come as text lines; past twenty of them
    // in one wait they count as silence.
    Row("StartAnswerLost",
        [](Outcome& r) {
          r.faults = {Fault::kStartAnswerLost};
          r.messages = {MSG_NOT_RESPONDING};
          r.tones = {TONE_FAILURE};
          r.status = 5;
        }),
    Row("StartRefused",
        [](Outcome& r) {
          r.faults = {Fault::kStartRefused};
          r.messages = {MSG_REQUEST_REJECTED};
        }),
    Row("StartReplyWithoutMethod",
        [](Outcome& r) {
          r.faults = {Fault::kStartReplyWithoutMethod};
          r.messages = {MSG_INCOMPATIBLE_METHOD};
          r.status = 5;
        }),
    Row("ReadyWithoutText",
        [](Outcome& r) {
          r.faults = {Fault::kReadyWithoutText};
          r.messages = {MSG_INCOMPATIBLE_METHOD};
          r.status = 5;
        }),
    Row("ReceiverNeverAsks",
        [](Outcome& r) {
          r.faults = {Fault::kNeverSendsG};
          r.messages = {MSG_NOT_READY};
          r.status = 5;
        }),
    Row("TransferFails",
        [](Outcome& r) {
          r.faults = {Fault::kCanAfterBlock};
          r.messages = AfterTheTransfer(MSG_TOO_MANY_RETRIES);
          r.tones = {TONE_FAILURE};
          r.status = 5;
        }),
    Row("SilentAfterTransfer",
        [](Outcome& r) {
          r.faults = {Fault::kStayDown};
          r.messages = AfterTheRestart(MSG_NOT_RESPONDING);
          r.tones = {TONE_FAILURE, TONE_FAILURE};
          r.status = 5;
        }),
    // Two CAN in a row refuse the file; one alone is noise.
    Row("ALoneCanInTheRestartPoll",
        [](Outcome& r) {
          r.additions.canAfterBatch = true;
          r.messages = AfterTheRestart(MSG_COMPLETED);
          r.tones = {TONE_SUCCESS};
          r.status = 0;
        }),
    // Its ERROR to the attention command comes from its command mode.
    Row("RejectsImage",
        [](Outcome& r) {
          r.faults = {Fault::kRejectImage};
          r.messages = AfterTheRestart(MSG_FILE_NOT_ACCEPTED);
          r.tones = {TONE_FAILURE};
          r.status = 1;
        }),
    Row("Success",
        [](Outcome& r) {
          r.messages = AfterTheRestart(MSG_COMPLETED);
          r.tones = {TONE_SUCCESS};
          r.status = 0;
        }),
};

// A run that the program would never end stops at this time on the virtual
// clock, and fails.
constexpr int64_t kLongestRunMs = 15 * 60 * 1000;

// Uses the fixture's file and RunAgainst but not its Run, because the line that adds bytes to the
// answers has to be built from the row.
class EveryWayOut : public Update, public ::testing::WithParamInterface<Outcome> {};

TEST_P(EveryWayOut, ShowsPlaysAndLeavesWhatItShould) {
  const Outcome& row = GetParam();
  sim::Reset();
  // The program runs inside this process, so a loop that never ends could not be left by
  // returning. _exit ends the whole process at once, without destructors and without the rows that
  // are still to come.
  sim::SetTimeLimit(kLongestRunMs, [] {
    std::fprintf(stderr, "still running at the time limit\n");
    _exit(1);
  });
  settings_ = Updating();
  settings_.password = row.adapterPassword;
  for (Fault fault : row.faults)
    settings_.faults.insert(fault);
  if (!row.adapterProduct.empty())
    settings_.product = row.adapterProduct;
  if (!row.adapterRevision.empty())
    settings_.revision = row.adapterRevision;
  if (row.portMissing)
    sim::SetPortPresent(1, false);
  // The question is on the screen by then and waits for the keys. The text ends in a carriage
  // return, as the Enter key would give it.
  if (!row.keys.empty())
    sim::QueueText(100000, row.keys);
  std::string file = row.header.empty() ? file_ : dir_.Write("ROW.QX", row.header);
  AddingLine line(settings_, row.additions);

  int status = RunAgainst(&line, file);

  EXPECT_EQ(MessagesIn(sim::Transcript()), row.messages);
  EXPECT_EQ(TonesPlayed(), row.tones);
  // Exactly one close is expected after an open, so a second close on some way out fails as much
  // as a forgotten one.
  EXPECT_EQ(sim::Port().closes, row.closed ? 1 : 0);
  EXPECT_FALSE(sim::Port().open);
  if (row.closed) {
    const std::string host = sim::HostBytes();
    // The last six bytes are the reset command with its line end. The subtraction needs at least
    // six bytes from the host, so closed may be true only for rows that put a command on the line.
    EXPECT_EQ(host.substr(host.size() - 6), "AT&F\r\n");
    EXPECT_FALSE(sim::Port().rts);
    EXPECT_FALSE(sim::Port().dtr);
  }
  // An empty list means that the commands are not checked, not that none may be sent.
  if (!row.commands.empty()) {
    EXPECT_EQ(line.adapter().commandLines(), row.commands);
    EXPECT_EQ(line.adapter().password(), row.adapterPassword);
  }
  EXPECT_EQ(status, row.status);
}

// GoogleTest builds the test names from these, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, EveryWayOut, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return info.param.name; });

// Expected wherever the start went through but the update did not finish, because the adapter may
// then still be in download mode.
const std::string kMayWait =
    "quendrix: the adapter may wait in download mode for a file: run quendrix again\n";

// Stands before the cause in the rows where no usable answer came before the start. After a
// transfer the device is plainly the right one, and the line is not expected.
const std::string kDefaultDevice =
    "quendrix: COM2 is /dev/ttyS1 by default; QUENDRIX_COM2 can name another device\n";

// The image line after a failed restart, with the fixture file's size.
std::string Delivered(const std::string& after) {
  const size_t bytes = (UpdateHeader("QX-ISDN TA", "3D") + Payload(SimUpdate::kImageSize)).size();
  return "quendrix: the image was sent whole and acknowledged (" + std::to_string(bytes) +
         " bytes); then the adapter " + after + "\n";
}

// What the program says on standard error at the end of a run.
struct Cause {
  std::string name;
  std::vector<Fault> faults;
  // Without a value the adapter comes back with the revision it had before, as in
  // OldFirmwareStillRuns.
  std::optional<std::string> revisionAfter;
  std::string chatter;  // not empty: instead of an adapter, a far end that says this twice a second
  std::string err;
  int status = 1;
};

void PrintTo(const Cause& row, std::ostream* out) {
  *out << row.name;
}

const auto CauseRow = NamedRow<Cause>;

const Cause kCauses[] = {
    CauseRow("NothingCameBack",
             [](Cause& r) {
               r.faults = {Fault::kSilent};
               r.err = kDefaultDevice +
                       "quendrix: nothing came back on /dev/ttyS1 since it was opened\n";
             }),
    CauseRow("OnlyTheEcho",
             [](Cause& r) {
               r.faults = {Fault::kNoPrepareAnswer};
               r.err = kDefaultDevice +
                       "quendrix: only the echo of the commands came back on /dev/ttyS1, no "
                       "answer\n";
             }),
    CauseRow("AnsweredThenStopped",
             [](Cause& r) {
               r.faults = {Fault::kIdentifySilent};
               r.err = kDefaultDevice +
                       "quendrix: the adapter on /dev/ttyS1 answered at first, then stopped "
                       "answering\n";
             }),
    CauseRow("SomethingElseAnswers",
             [](Cause& r) {
               r.chatter = "Welcome\r\n";
               r.err = kDefaultDevice +
                       "quendrix: something answered on /dev/ttyS1, but not as a terminal "
                       "adapter does\n";
             }),
    CauseRow("OnlyNoise",
             [](Cause& r) {
               r.chatter = "\xf0\x0f\xff\x80\x81";
               r.err = kDefaultDevice +
                       "quendrix: only bytes that are no answer came back on /dev/ttyS1: a line "
                       "at another speed, or no terminal adapter\n";
             }),
    CauseRow("ReceiverCancels",
             [](Cause& r) {
               r.faults = {Fault::kCanAfterBlock};
               r.err = "quendrix: the transfer failed: cancelled by the receiver\n" + kMayWait;
               r.status = 5;
             }),
    CauseRow("EndOfFileNeverAnswered",
             [](Cause& r) {
               r.faults = {Fault::kNeverAnswersEot};
               r.err = "quendrix: the transfer failed: too many errors\n" + kMayWait;
               r.status = 5;
             }),
    CauseRow("SilentAfterTheRestart",
             [](Cause& r) {
               r.faults = {Fault::kStayDown};
               r.err = Delivered("did not answer again") + kMayWait;
               r.status = 5;
             }),
    CauseRow("ImageRejected",
             [](Cause& r) {
               r.faults = {Fault::kRejectImage};
               r.err = Delivered(
                   "refused it and answers its commands: it is unchanged, in command mode");
               r.status = 1;
             }),
    CauseRow("BatchEndRefused",
             [](Cause& r) {
               r.faults = {Fault::kRefuseBatchEnd};
               r.err = Delivered("refused it") + kMayWait;
               r.status = 5;
             }),
    CauseRow("NewFirmwareRuns",
             [](Cause& r) {
               r.revisionAfter = "3D";
               r.err =
                   "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision "
                   "\"3D\"\n";
               r.status = 0;
             }),
    CauseRow("TheSameVersionSpelledOtherwise",
             [](Cause& r) {
               r.revisionAfter = "3d";
               r.err =
                   "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision "
                   "\"3d\"\n";
               r.status = 0;
             }),
    CauseRow("OldFirmwareStillRuns",
             [](Cause& r) {
               r.err =
                   "quendrix: after its restart the adapter reports \"QX-ISDN TA\", revision "
                   "\"3C\"\n"
                   "quendrix: warning: the adapter reports revision \"3C\", but the file's "
                   "VERSION is \"3D\"; the new firmware may not be running\n";
               r.status = 6;
             }),
    CauseRow("NoIdentificationAfterTheRestart",
             [](Cause& r) {
               r.faults = {Fault::kDownloadAtOpen, Fault::kIdentifySilent};
               r.revisionAfter = "3D";
               r.err =
                   "quendrix: the adapter did not answer its identification after its restart; "
                   "which firmware runs is not known\n";
               r.status = 0;
             }),
    CauseRow("NoRevisionInTheIdentificationAfterTheRestart",
             [](Cause& r) {
               r.faults = {Fault::kDownloadAtOpen, Fault::kNoLabelledLines};
               r.revisionAfter = "3D";
               r.err =
                   "quendrix: the adapter told no revision in its identification after its "
                   "restart; which firmware runs is not known\n";
               r.status = 0;
             }),
    CauseRow("ErrorToTheIdentificationAfterTheRestart",
             [](Cause& r) {
               r.faults = {Fault::kDownloadAtOpen, Fault::kIdentifyError};
               r.revisionAfter = "3D";
               r.err =
                   "quendrix: the adapter answered ERROR to its identification after its "
                   "restart; which firmware runs is not known\n";
               r.status = 0;
             }),
};

// Each cause is said on standard error, and only there: the numbered messages
// stay as they were.
class CausesOnStandardError : public Update, public ::testing::WithParamInterface<Cause> {};

TEST_P(CausesOnStandardError, AndNowhereElse) {
  const Cause& row = GetParam();
  sim::Reset();
  settings_ = Updating();
  settings_.password = "SECRET";
  settings_.faults.insert(row.faults.begin(), row.faults.end());
  // An empty value is assigned as well, so a row that names no revision gets an adapter that keeps
  // reporting 3C.
  settings_.revisionAfterRestart = row.revisionAfter;
  ScriptPeer chatter;
  // Fills one minute with 120 greetings, half a second apart. Rows without chatter fill the script
  // too, but it is then never attached to the line.
  for (int64_t atMs = 0; atMs < 60000; atMs += 500)
    chatter.Say(atMs, row.chatter);
  const int status = row.chatter.empty() ? Run() : RunAgainst(&chatter, file_);
  // The whole of standard error is compared, so an additional line fails the row just as a missing
  // one does.
  EXPECT_EQ(sim::ErrorOutput(), row.err);
  EXPECT_EQ(sim::Transcript().find("quendrix:"), std::string::npos);
  EXPECT_EQ(status, row.status);
}

INSTANTIATE_TEST_SUITE_P(Rows, CausesOnStandardError, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return info.param.name; });

TEST_F(Update, ADirectoryFailsTheAccessTestBeforeThePortOpens) {
  EXPECT_EQ(Run(dir_.Root()), 2);
  EXPECT_EQ(MessagesIn(sim::Transcript()), std::vector<int>{MSG_FILE_INACCESSIBLE});
  EXPECT_EQ(sim::ErrorOutput(), "quendrix: " + dir_.Root() + ": a directory, not a regular file\n");
  // The name is refused before the port is opened, so a wrong path leaves the adapter undisturbed.
  EXPECT_EQ(sim::Port().opens, 0);
}

TEST_F(Update, SuccessShowsBothBlocksAndDeliversTheWholeFile) {
  ASSERT_EQ(Run(), 0);
  const std::string out = sim::Transcript();
  EXPECT_NE(out.find("Quendrix file (" + file_ + "):\n  QX-ISDN TA\n  3D\n\n"), std::string::npos);
  EXPECT_NE(out.find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C\n\n"), std::string::npos);
  ASSERT_EQ(adapter_->files().size(), 1u);
  std::string received(adapter_->files()[0].data.begin(), adapter_->files()[0].data.end());
  EXPECT_EQ(received, contents_);
  EXPECT_NE(sim::HostBytes().find("AT$Y='SECRET'\r\n"), std::string::npos);
  EXPECT_EQ(sim::Transcript().find("SECRET"), std::string::npos);
}

TEST_F(Update, AdapterAlreadyWaitingGetsTheFileAtOnce) {
  settings_.faults.insert(Fault::kDownloadAtOpen);
  ASSERT_EQ(Run(), 0);
  const std::string host = sim::HostBytes();
  ASSERT_GE(host.size(), 3u);
  // These are the first three bytes of block 0: SOH, the number 0 and its complement. Standing at
  // the very start, they prove that no command went out before the file.
  EXPECT_EQ(host.substr(0, 3), std::string("\x01\x00\xff", 3));
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheRestart(MSG_COMPLETED));
}

TEST_F(Update, ProductMismatchAnsweredYesThenTheSameVersion) {
  settings_.product = "OTHER TA";
  settings_.revision = "3D";
  // The two answers come 100 seconds apart, one for each question, and show that both "y" and
  // "yes" are taken.
  sim::QueueText(100000, "y\r");
  sim::QueueText(200000, "yes\r");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(
      MessagesIn(sim::Transcript()),
      (std::vector<int>{MSG_OTHER_PRODUCT, MSG_SAME_FIRMWARE, MSG_PROCEEDING, MSG_TRANSFER_DONE,
                        MSG_REINITIALIZING, MSG_RESTART_DONE, MSG_COMPLETED}));
  EXPECT_EQ(TonesPlayed(), (std::vector<int>{TONE_PROMPT, TONE_PROMPT, TONE_SUCCESS}));
  // Each question has its own wording and appears once, so the first yes neither answers the
  // second question nor makes the first one come again.
  EXPECT_EQ(Count(sim::Transcript(), "Do you wish to Quendrix this version anyway? (Y/N) "), 1u);
  EXPECT_EQ(Count(sim::Transcript(), "Proceed with Quendrix anyway? (Y/N) "), 1u);
}

TEST_F(Update, NewerAdapterFirmwareAsksAboutTheEarlierVersion) {
  // 4A ranks above the file's 3D, which turns the question into the one about an earlier version.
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
  // True when the program has to write a password into the adapter first. The run then begins with
  // MSG_DEFAULT_PASSWORD and sends AT%P1= before the start.
  bool defaultSet;
  std::string sent;  // the password the start command carries
};

void PrintTo(const PasswordPath& path, std::ostream* out) {
  *out << path.name;
}

// Only a text followed by OK counts as the adapter's own password. OK alone, ERROR and silence all
// lead to the default, and the last row shows the setting taking the default's place.
const PasswordPath kPasswordPaths[] = {
    {"TextThenOk", "SECRET", {}, "", false, "SECRET"},
    {"OkAlone", "", {}, "", true, "KAPRIVON"},
    {"Error", "SECRET", {Fault::kPasswordQueryError}, "", true, "KAPRIVON"},
    {"Silence", "SECRET", {Fault::kPasswordQuerySilent}, "", true, "KAPRIVON"},
    {"Setting", "", {}, "Other Word", true, "Other Word"},
};

class PasswordPaths : public Update, public ::testing::WithParamInterface<PasswordPath> {};

TEST_P(PasswordPaths, TheStartCommandCarriesTheAdaptersOrTheDefault) {
  const PasswordPath& path = GetParam();
  settings_ = Updating();
  settings_.password = path.adapterPassword;
  for (Fault fault : path.faults)
    settings_.faults.insert(fault);
  // The optional puts off the construction, so a row without a setting leaves the variable as the
  // fixture made it.
  std::optional<ScopedSetting> setting;
  if (!path.setting.empty())
    setting.emplace("QUENDRIX_PASSWORD", path.setting);
  EXPECT_EQ(Run(), 0);
  const std::string host = sim::HostBytes();
  EXPECT_EQ(MessagesIn(sim::Transcript()).front(),
            path.defaultSet ? MSG_DEFAULT_PASSWORD : MSG_PROCEEDING);
  // Compares two truths, so a row in which the adapter told its password also fails if the program
  // overwrites it.
  EXPECT_EQ(host.find("AT%P1=" + path.sent + "\r\n") != std::string::npos, path.defaultSet);
  EXPECT_NE(host.find("AT$Y='" + path.sent + "'\r\n"), std::string::npos);
  EXPECT_EQ(sim::Transcript().find(path.sent), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, PasswordPaths, ::testing::ValuesIn(kPasswordPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Update, ErrorToTheSetPasswordCommandDoesNotEndItsWait) {
  // The empty password makes the program send the set command, which the fault then answers with
  // ERROR.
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
  // The labels match in any case, and blanks and tabs before a value are dropped. The blank behind
  // 3C is kept, which is why the expected block has it before the line end.
  settings_.identifyLines = {"isdn product name: \t QX-ISDN TA", "Software Revision:\t3C "};
  // The lines stand for the new firmware's too, which then reports 3C.
  ASSERT_EQ(Run(), 6);
  EXPECT_NE(sim::Transcript().find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C \n\n"),
            std::string::npos);
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheRestart(MSG_COMPLETED));
}

// The progress text of the port's opening stays on its line for the early
// exits and is cleared on the way to the adapter block and to the transfer.
TEST_F(Update, ProgressLineClearedOnlyOnTheWayOn) {
  // Looks for the text within single rows, so a hit also proves that its parts stand side by side
  // on one line.
  auto screenHas = [](const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (sim::ScreenRow(row).find(text) != std::string::npos)
        return true;
    }
    return false;
  };
  settings_.faults.insert(Fault::kIdentifyError);
  Run();
  // The error text directly behind the three dots shows that the progress line was neither cleared
  // nor left before the message.
  EXPECT_TRUE(screenHas("Reading terminal adapter parameters...The terminal adapter did"));

  sim::Reset();
  // A fresh set of settings removes the fault of the first run, which would otherwise end this one
  // early too.
  settings_ = Updating();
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
  // The adapter reports the very bytes the file names, control characters included, so the
  // products match and no question stops the run.
  settings_.product = product;
  settings_.revision = "3C\x1b[?25l";
  ASSERT_EQ(Run(name), 0);
  const std::string out = sim::Transcript();
  // No escape, bell, delete or backspace may reach the output, whether it came from the file, its
  // name or the adapter. The checks below expect a '?' in their places.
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

void PrintTo(const WaitingLoop& loop, std::ostream* out) {
  *out << loop.name;
}

// Each sum is a count of reads times pause and time-out: Identify has three of 50 + 2500 ms, 7650
// in all. The final reset is written with its line end, because the bare "AT&F" would already
// match the start of the prepare command.
const WaitingLoop kWaitingLoops[] = {
    // The echo of the command line is the first of the three counted results.
    {"Prepare", Fault::kNoPrepareAnswer, "AT&FE0\\Q3\r\n", CancelSequence(),
     500 + 2 * (2500 + 500)},
    {"Identify", Fault::kIdentifySilent, "ATI8\r\n", "AT&F\r\n", 3 * (50 + 2500)},
    {"Password", Fault::kPasswordQuerySilent, "AT%P1?\r\n", "AT%P1=", 3 * (500 + 2500)},
    {"SetPassword", Fault::kSetPasswordSilent, "AT%P1=", "AT&F\r\n", 5 * (500 + 2500)},
    {"Start", Fault::kStartSilent, "AT$Y=", "AT&F\r\n", 5 * (50 + 2500)},
};

class WaitingLoops : public Update, public ::testing::WithParamInterface<WaitingLoop> {};

TEST_P(WaitingLoops, KeepTheirCountsAndPauses) {
  const WaitingLoop& loop = GetParam();
  settings_ = Updating();
  settings_.faults.insert(loop.fault);
  Run();
  const int64_t from = SentAt(loop.from);
  // SentAt gives -1 for a text that never went out, which would otherwise enter the subtraction as
  // a time.
  ASSERT_GE(from, 0);
  // Closing after a failure plays the failure tone first.
  const int64_t tone = loop.to == "AT&F\r\n" ? 230 : 0;
  EXPECT_EQ(SentAt(loop.to) - from, loop.ms + tone);
}

INSTANTIATE_TEST_SUITE_P(Loops, WaitingLoops, ::testing::ValuesIn(kWaitingLoops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Update, ReceiverWaitIsThreeProbesOfSixSeconds) {
  settings_.faults.insert(Fault::kNeverSendsG);
  Run();
  // This end plays no failure tone, so the sum below has no 230 ms in it, unlike that of the
  // waiting loops. It comes to 18200 ms.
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
    // Matches the bare attention command only; the others have more characters between AT and the
    // line end. The loop ends at the first occurrence that does not exist.
    int64_t at = SentAt("AT\r\n", i);
    if (at < 0)
      break;
    polls.push_back(at);
  }
  ASSERT_EQ(polls.size(), 21u);
  // With 21 commands there are 20 gaps of 3500 ms, so the last poll leaves 70 seconds after the
  // first.
  for (size_t i = 1; i < polls.size(); ++i)
    EXPECT_EQ(polls[i] - polls[i - 1], 1000 + 2500);
}

// Calls raise half a second into the transfer, at the line time of 19200 baud.
class DuringTheTransfer : public Update {
 protected:
  void SetUp() override {
    // The base's SetUp resets the simulation, so the line timing is set after it. Tests that reset
    // again in a loop have to set it again as well.
    Update::SetUp();
    sim::SetLineTiming(true);
  }
  void TearDown() override { sim::OnConsoleChange(nullptr); }
  void Raise(void (*raise)(int64_t atMs)) {
    // Waits for the moment when the output ends in the progress text, so the event is placed by
    // what the program does and not by a fixed time. The length test keeps the subtraction from
    // wrapping while the output is still short.
    sim::OnConsoleChange([this, raise] {
      const std::string out = sim::Transcript();
      const std::string proceeding = "Quendrix is proceeding...";
      if (!raised_ && out.size() >= proceeding.size() &&
          out.compare(out.size() - proceeding.size(), proceeding.size(), proceeding) == 0) {
        // Set before raising, since further console changes can find the output with the same
        // ending and would raise the event again.
        raised_ = true;
        raise(sim::NowMs() + 500);
      }
    });
  }
  // Also the proof that the event was placed at all: without this check a changed progress text
  // would let a run pass undisturbed. A loop clears it before each run.
  bool raised_ = false;
};

TEST_F(DuringTheTransfer, CtrlBreakChangesNothing) {
  // A known state set before the run, so the check at the end can tell that the program left it as
  // it found it.
  sim::SetBreakCheckState(1);
  Raise(sim::RaiseBreakAt);
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(raised_);
  // The program's own handler has to take the break once. A count of 0 would mean that the break
  // never reached it.
  EXPECT_EQ(sim::BreakHandlerCalls(), 1);
  EXPECT_FALSE(sim::BreakEndedProgram());
  EXPECT_EQ(sim::BreakCheckState(), 1);
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheRestart(MSG_COMPLETED));
}

// Once pressed, the transfer line says for a while what stops it; standard
// error says it once when the screen is elsewhere.
TEST_F(DuringTheTransfer, CtrlBreakIsAnsweredWithTheKeyThatStops) {
  const std::string note = "Ctrl-C does not stop the transfer; Escape does";
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "OnTheScreen" : "OnStandardError");
    sim::Reset();
    sim::SetLineTiming(true);
    // The first argument says whether the screen is a terminal; it decides which of the two places
    // gets the note.
    sim::SetTerminals(terminal, true);
    raised_ = false;
    Raise(sim::RaiseBreakAt);
    ASSERT_EQ(Run(), 0);
    EXPECT_TRUE(raised_);
    EXPECT_EQ(sim::Transcript().find(note) != std::string::npos, terminal);
    EXPECT_EQ(Count(sim::ErrorOutput(), note), terminal ? 0u : 1u);
    // The transcript keeps what was ever written, the screen only what is left. The note may be in
    // the first but has to be gone from the second when the run ends.
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(sim::ScreenRow(row).find(note), std::string::npos) << row;
  }
}

TEST_F(DuringTheTransfer, ATerminationStopsItAsEscapeDoes) {
  Raise(sim::RaiseTerminateAt);
  EXPECT_EQ(Run(), 5);
  EXPECT_TRUE(raised_);
  EXPECT_FALSE(sim::TerminateEndedProgram());
  EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheTransfer(MSG_TOO_MANY_RETRIES));
  EXPECT_EQ(TonesPlayed(), std::vector<int>{TONE_FAILURE});
  EXPECT_EQ(sim::Port().closes, 1);
  const std::string host = sim::HostBytes();
  const std::string cancel = CancelSequence();
  // The cancel has to go out whole and before the closing command, so the adapter leaves the
  // transfer before it is spoken to again.
  EXPECT_EQ(host.substr(host.size() - cancel.size() - 6), cancel + "AT&F\r\n");
  EXPECT_TRUE(adapter_->cancelSeen());
}

void PressEscapeAt(int64_t atMs) {
  sim::QueueKeys(atMs, {KEY_ESCAPE});
}

// Ten minutes of hold, far beyond the 30 seconds without a character after which the sender gives
// up.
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
    EXPECT_EQ(Run(), 5);
    EXPECT_TRUE(raised_);
    // All three causes give the same numbered messages, so the sentence on standard error is the
    // only place where they differ.
    EXPECT_EQ(MessagesIn(sim::Transcript()), AfterTheTransfer(MSG_TOO_MANY_RETRIES));
    EXPECT_EQ(sim::ErrorOutput(), "quendrix: the transfer failed: " + c.cause + "\n" + kMayWait);
  }
}

}  // namespace
