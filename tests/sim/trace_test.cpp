// The trace for support (QUENDRIX_TRACE) on the simulated world: its records
// on the virtual clock, the password masked wherever it would appear, outside
// text inert, and a trace that cannot be created.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "modem.h"
#include "program_run.h"
#include "scoped_setting.h"
#include "scratch_dir.h"
#include "sim.h"
#include "sim_update.h"
#include "terminal_adapter.h"
#include "test_peers.h"
#include "trace.h"

namespace {

// The records without their times ("  12.345 ").
std::vector<std::string> Bodies(const std::string& records) {
  std::vector<std::string> bodies;
  std::istringstream lines(records);
  // A record such as " 10.255 message 14" becomes "message 14". The text of a record must not
  // start with a digit, a dot or a blank, or that part is lost too; a line of nothing else makes
  // substr throw.
  for (std::string line; std::getline(lines, line);)
    bodies.push_back(line.substr(line.find_first_not_of(" 0123456789.")));
  return bodies;
}

// Whether every one of wanted comes in bodies, in this order.
bool InOrder(const std::vector<std::string>& bodies, const std::vector<std::string>& wanted) {
  // Counts the wanted records matched so far. Other records may lie between them, and one record
  // satisfies one wanted entry, so a repeated entry needs a repeated record.
  size_t next = 0;
  for (const std::string& body : bodies) {
    if (next < wanted.size() && body == wanted[next])
      ++next;
  }
  return next == wanted.size();
}

// One text with a record per line lets googletest show a mismatch as a difference of lines.
std::string Joined(const std::vector<std::string>& bodies) {
  std::string text;
  for (const std::string& body : bodies)
    text += body + "\n";
  return text;
}

class Trace : public SimUpdate {
 protected:
  void SetUp() override {
    SimUpdate::SetUp();
    WriteFile(1000);
  }

  int Run() {
    ScopedSetting trace("QUENDRIX_TRACE", TracePath());
    return SimUpdate::Run();
  }
  std::string TracePath() const { return dir_.Path("trace"); }
  std::string Records() const { return ReadWhole(TracePath()); }
};

TEST_F(Trace, AWholeUpdateOnTheVirtualClock) {
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Records(),
            "  0.000 file " + file_ +
                ": method QUENDRIX YG, product QX-ISDN TA, version 3D\n"
                "  0.000 port COM2: /dev/ttyS1 (the default: QUENDRIX_COM2 is not set), "
                "19200 8N1 RTS/CTS\n"
                "  6.000 probe \"\", 6 time-outs: nothing\n"
                "  6.000 > \"AT&FE0\\\\Q3\\r\\n\"\n"
                "  6.000 < \"AT&FE0\\\\Q3\"\n"
                "  6.500 < \"\"\n"
                "  7.000 < \"\\nOK\"\n"
                "  7.000 > \"ATI8\\r\\n\"\n"
                "  7.050 < \"\\n\"\n"
                "  7.100 < \"\\nISDN PRODUCT NAME: QX-ISDN TA\"\n"
                "  7.150 < \"\\nSOFTWARE REVISION: 3C\"\n"
                "  7.200 < \"\\n\"\n"
                "  7.250 < \"\\nOK\"\n"
                "  7.250 > \"AT%P1?\\r\\n\"\n"
                "  7.750 < \"\\n\"\n"
                "  8.250 < \"\\n********\"\n"
                "  8.750 < \"\\n\"\n"
                "  9.250 < \"\\nOK\"\n"
                "  9.250 > \"AT$Y=********\\r\\n\"\n"
                "  9.300 < \"\\n\"\n"
                "  9.350 < \"\\nQUENDRIX YG DOWNLOAD MODE\"\n"
                "  9.400 < \"\\n\"\n"
                "  9.450 < \"\\nREADY\"\n"
                " 10.255 probe \"G\", 0 time-outs: a receiver waiting\n"
                " 10.255 message 14\n"
                " 11.255 start request 'G'\n"
                " 11.255 block 0: the header of " +
                file_ +
                ", 1082 bytes\n"
                " 11.256 start request 'G'\n"
                " 11.256 block 1: 1024 bytes at 0\n"
                " 11.256 block 2: 128 bytes at 1024, 58 of them from the file\n"
                " 11.256 EOT sent\n"
                " 11.257 EOT answered ACK\n"
                " 11.257 start request 'G'\n"
                " 11.257 block 0: the end of the batch\n"
                " 11.257 transfer result 1, batch sent; errors 0 in the batch, 0 in the file\n"
                " 11.257 message 15\n"
                " 11.257 message 16\n"
                " 11.257 > \"AT\\r\\n\"\n"
                " 14.757 < time-out \"\"\n"
                " 14.757 > \"AT\\r\\n\"\n"
                " 15.757 < \"AT\"\n"
                " 15.757 > \"AT\\r\\n\"\n"
                " 16.757 < \"\\n\"\n"
                " 16.757 > \"AT\\r\\n\"\n"
                " 17.757 < \"\\nOK\"\n"
                " 17.757 message 17\n"
                " 17.757 message 13\n"
                " 18.287 > \"ATI8\\r\\n\"\n"
                " 18.287 < \"ATI8\"\n"
                " 18.292 < \"\\n\"\n"
                " 18.292 < \"\\nISDN PRODUCT NAME: QX-ISDN TA\"\n"
                " 18.292 < \"\\nSOFTWARE REVISION: 3D\"\n"
                " 18.292 < \"\\n\"\n"
                " 18.292 < \"\\nOK\"\n"
                " 18.292 standard error: quendrix: after its restart the adapter reports "
                "\"QX-ISDN TA\", revision \"3D\"\n"
                " 18.292 > \"AT&F\\r\\n\"\n"
                " 19.292 update completed\n"
                " 19.292 exit status 0\n");
}

// The identification after the restart asks for no read after one read's
// limit: an adapter that stays silent to it costs 2.5 s, not three reads.
TEST_F(Trace, ASilentIdentificationAfterTheRestartEndsAfterOneReadsLimit) {
  // Assigns the whole set of faults, replacing those it held.
  settings_.faults = {Fault::kDownloadAtOpen, Fault::kIdentifySilent};
  ASSERT_EQ(Run(), 0);
  const std::string records = Records();
  // The last identification is the one after the restart. The search for the closing command
  // starts from it, so an earlier one cannot be taken. If the first search fails, the second fails
  // too, and the assertions stop the test before the positions are used.
  const size_t identify = records.rfind("> \"ATI8\\r\\n\"");
  const size_t close = records.find("> \"AT&F\\r\\n\"", identify);
  ASSERT_NE(identify, std::string::npos) << records;
  ASSERT_NE(close, std::string::npos) << records;
  auto timeBefore = [&records](size_t at) {
    // Goes back to the line break before the record; stod skips the leading blanks and stops
    // behind the time. Without a line break, npos + 1 wraps to 0, the start of the text.
    return std::stod(records.substr(records.rfind('\n', at) + 1));
  };
  EXPECT_DOUBLE_EQ(timeBefore(close) - timeBefore(identify), 2.5) << records;
}

// Each record is in the file as soon as it happened: a program that ends in
// the middle of the transfer leaves everything up to it.
TEST_F(Trace, RecordsAreInTheFileAsTheyHappen) {
  std::string during;
  // Takes one copy of the trace file while the program is still running, at the moment the console
  // ends in "proceeding...". A copy that is not empty is kept, so later console changes do not
  // replace it.
  sim::OnConsoleChange([this, &during] {
    const std::string out = sim::Transcript();
    // The size is tested first because size() - 3 would wrap on a shorter transcript.
    if (during.empty() && out.size() > 3 && out.compare(out.size() - 3, 3, "...") == 0 &&
        out.find("proceeding...") != std::string::npos)
      during = Records();
  });
  ASSERT_EQ(Run(), 0);
  // The callback refers to the local variable during, so it is removed before that goes out of
  // scope.
  sim::OnConsoleChange(nullptr);
  const std::vector<std::string> bodies = Bodies(during);
  ASSERT_FALSE(bodies.empty());
  // The record of a message is in the file by the time its text is on the console.
  EXPECT_EQ(bodies.back(), "message 14");
  // rfind with position 0 tests for a prefix: the finished trace starts with the earlier copy, so
  // records are appended and not rewritten.
  EXPECT_EQ(Records().rfind(during, 0), 0u);
}

struct SecretPath {
  const char* name;
  // What the adapter model holds as its password; empty means that it has none to report.
  std::string adapterPassword;
  std::vector<Fault> faults;
  std::string setting;  // QUENDRIX_PASSWORD, empty: unset
  std::string sent;     // the password the start command carries
  // Records that must appear in this order, with the mask in place of the password.
  std::vector<std::string> masked;
};

void PrintTo(const SecretPath& path, std::ostream* out) {
  *out << path.name;
}

// The password sent comes from one of three sources. A reported one is used as it is, without
// AT%P1=. With none reported, the built-in default is set first and then used. When the query
// fails, QUENDRIX_PASSWORD takes the default's place. The reported 79 characters are not used
// either, so the default is set, but both parts of the long answer must still be masked.
const SecretPath kSecretPaths[] = {
    {"Reported", "SECRET", {}, "", "SECRET", {"< \"\\n********\"", "> \"AT$Y=********\\r\\n\""}},
    {"BuiltInDefault",
     "",
     {},
     "",
     "KAPRIVON",
     {"> \"AT%P1=********\\r\\n\"", "> \"AT$Y=********\\r\\n\""}},
    {"Setting",
     "SECRET",
     {Fault::kPasswordQueryError},
     "Other Word",
     "Other Word",
     {"> \"AT%P1=********\\r\\n\"", "> \"AT$Y=********\\r\\n\""}},
    // Longer than a read: the rest of the line in the next read is masked too.
    {"LongerThanARead",
     std::string(79, 'w'),
     {},
     "",
     "KAPRIVON",
     {"< buffer full \"\\n********\"", "< \"********\"", "> \"AT%P1=********\\r\\n\""}},
};

// Trace already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ThePassword : public Trace, public ::testing::WithParamInterface<SecretPath> {};

TEST_P(ThePassword, IsMaskedOnEveryPath) {
  const SecretPath& path = GetParam();
  settings_ = Updating();
  settings_.password = path.adapterPassword;
  for (Fault fault : path.faults)
    settings_.faults.insert(fault);
  std::unique_ptr<ScopedSetting> setting;
  if (!path.setting.empty())
    setting = std::make_unique<ScopedSetting>("QUENDRIX_PASSWORD", path.setting);
  Run();
  const std::string records = Records();
  EXPECT_NE(sim::HostBytes().find("AT$Y='" + path.sent + "'"), std::string::npos);
  for (const std::string& secret : {path.sent, path.adapterPassword}) {
    if (!secret.empty()) {
      EXPECT_EQ(records.find(secret.substr(0, 4)), std::string::npos) << records;
    }
  }
  EXPECT_TRUE(InOrder(Bodies(records), path.masked)) << records;
}

INSTANTIATE_TEST_SUITE_P(Paths, ThePassword, ::testing::ValuesIn(kSecretPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The command channel alone, against a scripted far end: what the finder of
// the modem module hides and what it leaves.
struct ChannelCase {
  const char* name;
  // A command with its argument; nullptr for a command that takes none.
  std::vector<std::pair<int16_t, const char*>> commands;
  std::vector<std::pair<int64_t, std::string>> said;  // at ms, text
  // The number of ModemResponse calls, which equals the number of "<" records in the row.
  int reads;
  std::vector<std::string> records;
};

TEST_F(Trace, TheChannelHidesEveryCopyOfThePassword) {
  // An echo that a time-out cuts after "'SEC" is masked in both reads, so the masking carries over
  // to the rest of the line. The answer with a NUL needs its length of 17 spelled out, because a
  // plain literal would end at the NUL. In the last row the query leaves an answer to be hidden,
  // but the start command comes after it, and the adapter's next text must show.
  const std::vector<ChannelCase> cases = {
      {"EchoOfTheSetting",
       {{CMD_SET_PASSWORD, "SECRET"}},
       {{0, "AT%P1=SECRET\r\r\nOK\r\n"}},
       2,
       {"> \"AT%P1=********\\r\\n\"", "< \"AT%P1=********\"", "< \"\""}},
      {"EchoCutByATimeOut",
       {{CMD_START_DOWNLOAD, "'SECRET'"}},
       {{0, "AT$Y='SEC"}, {3000, "RET'\r\r\nOK\r\n"}},
       3,
       {"> \"AT$Y=********\\r\\n\"", "< time-out \"AT$Y=********\"", "< \"********\"", "< \"\""}},
      {"AnswerToTheQueryBehindANul",
       {{CMD_QUERY_PASSWORD, nullptr}},
       {{0, std::string("\r\n\0SECRET\r\n\r\nOK\r\n", 17)}},
       4,
       {"> \"AT%P1?\\r\\n\"", "< \"\"", "< \"\\n********\"", "< \"\\n\"", "< \"\\nOK\""}},
      {"TextAfterTheStartCommandShows",
       {{CMD_QUERY_PASSWORD, nullptr}, {CMD_START_DOWNLOAD, "'SECRET'"}},
       {{0, "\r\nQUENDRIX YG\r\n"}},
       2,
       {"> \"AT%P1?\\r\\n\"", "> \"AT$Y=********\\r\\n\"", "< \"\"", "< \"\\nQUENDRIX YG\""}},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    ScriptPeer peer;
    sim::AttachPeer(&peer);
    char cause[128];
    // The trace is opened before the modem so that the port gets its record, the first one of the
    // file.
    ASSERT_EQ(TraceOpen(TracePath().c_str(), nullptr, cause, sizeof cause), 0) << cause;
    ASSERT_EQ(ModemOpen(1, 2), 1);
    for (const auto& [id, argument] : c.commands)
      ModemCommand(id, argument);
    // The times count from now. The peer ignores its input, so the text comes at its scripted
    // times whatever the commands were.
    for (const auto& [atMs, text] : c.said)
      peer.Say(sim::NowMs() + atMs, text);
    for (int i = 0; i < c.reads; ++i)
      ModemResponse(nullptr, 0);
    // The modem closes while the trace is still open, because its factory reset must become the
    // last record.
    ModemClose();
    TraceClose();
    std::vector<std::string> bodies = Bodies(Records());
    // Guards the two removals below, which are undefined on an empty vector.
    ASSERT_GE(bodies.size(), 2u);
    // The port before, the factory reset after.
    bodies.erase(bodies.begin());
    bodies.pop_back();
    EXPECT_EQ(Joined(bodies), Joined(c.records));
  }
}

TEST_F(Trace, OutsideTextIsInert) {
  // Holds the terminal sequences that clear the screen and set the window title. A control
  // character becomes one "?" and the printable rest stays, so "\x1b[2J" is recorded as "?[2J".
  const std::string product = "QX\x1b[2J\x1b]0;title\aTA";
  file_ = dir_.Write("UP\x1b[1mDATE\x7f.QX", UpdateHeader(product, "3D\r\b") + Payload(100));
  settings_.product = product;
  settings_.revision = "3C\x1b[?25l";
  // The device name is outside text as well and goes into the port record.
  ScopedSetting device("QUENDRIX_COM2", "/dev/tty\x1b]0;x\a");
  ASSERT_EQ(Run(), 0);
  const std::string records = Records();
  for (char c : records) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
    // 0x20; as unsigned they pass, and the check is about control characters alone.
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7f)) << static_cast<int>(byte);
  }
  const std::vector<std::string> bodies = Bodies(records);
  EXPECT_EQ(bodies[0], "file " + dir_.Path("UP?[1mDATE?.QX") +
                           ": method QUENDRIX YG, product QX?[2J?]0;title?TA, version 3D?");
  EXPECT_EQ(bodies[1], "port COM2: /dev/tty?]0;x? (set by QUENDRIX_COM2), 19200 8N1 RTS/CTS");
  // Text that arrives over the line is made inert in the same way as text from the file and the
  // settings.
  EXPECT_TRUE(InOrder(bodies, {"< \"\\nISDN PRODUCT NAME: QX?[2J?]0;title?TA\"",
                               "< \"\\nSOFTWARE REVISION: 3C?[?25l\""}))
      << records;
}

struct FailedTransfer {
  const char* name;
  Fault fault;
  std::vector<std::string> records;
};

TEST_F(Trace, ErrorsTheCancelAndTheOutcomeOfAFailedTransfer) {
  const std::vector<FailedTransfer> transfers = {
      {"StrayCharacter",
       Fault::kStrayAfterBlock,
       {"block 3: 1024 bytes at 2048", "purge: 1 characters thrown away",
        "error 1: '?' after a data block", "block 3 again: 1024 bytes at 2048",
        "block 4: 128 bytes at 3072, 10 of them from the file",
        "transfer result 1, batch sent; errors 0 in the batch, 0 in the file", "update completed",
        "exit status 0"}},
      {"CancelledByTheAdapter",
       Fault::kCanAfterBlock,
       {"block 3: 1024 bytes at 2048", "CAN after block 3",
        "transfer result -1, cancelled by the receiver; errors 0 in the batch, 0 in the file",
        "cancel: 10 CAN and 10 BS", "message 15", "message 11",
        "update failed; the adapter may wait in download mode", "exit status 5"}},
  };
  for (const FailedTransfer& transfer : transfers) {
    SCOPED_TRACE(transfer.name);
    sim::Reset();
    // At line speed the sender stays ahead of the line: the answer to the
    // first block comes once the third one is queued.
    sim::SetLineTiming(true);
    file_ = dir_.Write("UPDATE.QX", UpdateHeader("QX-ISDN TA", "3D") + Payload(3000));
    settings_ = Updating();
    settings_.faults.insert(transfer.fault);
    Run();
    EXPECT_TRUE(InOrder(Bodies(Records()), transfer.records)) << Records();
  }
}

struct RefusedTrace {
  const char* name;
  std::string path;  // relative to the scratch directory, "UPDATE.QX" the update file
  std::string cause;
};

TEST_F(Trace, ATraceThatCannotBeCreatedIsASettingError) {
  // The path "." leads to the scratch directory itself. A trace written to the update file would
  // destroy the update, so that path is refused although it could be opened.
  const std::vector<RefusedTrace> refused = {
      {"MissingDirectory", "missing/trace", "No such file or directory"},
      {"Directory", ".", "Is a directory"},
      {"TheUpdateFile", "UPDATE.QX", "it is the update file"},
  };
  for (const RefusedTrace& r : refused) {
    SCOPED_TRACE(r.name);
    sim::Reset();
    const std::string path = dir_.Path(r.path);
    ScopedSetting trace("QUENDRIX_TRACE", path);
    // Calls the program directly, because Run would replace the refused path with its own trace
    // path.
    EXPECT_EQ(RunQuendrix({"/C2", file_}), 2);
    EXPECT_EQ(sim::ErrorOutput(),
              "quendrix: QUENDRIX_TRACE: cannot create " + path + ": " + r.cause + "\n");
    EXPECT_EQ(sim::Port().opens, 0);
    EXPECT_EQ(sim::Transcript(), "QUENDRIX 1.3\n\n\n");
    // The update file must be whole after the refusal, above all in the row where the trace names
    // it.
    EXPECT_EQ(ReadWhole(file_), contents_);
  }
}

}  // namespace
