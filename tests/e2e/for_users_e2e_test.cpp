// What a user meets beyond the screens of old: the question where the user
// looks, a cause for each failure, the signs of life that leave the final
// screen as it was, the notes of Ctrl-C and Escape, and the record of each
// update in the system log.
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"
#include "screen_model.h"
#include "terminal_session.h"

namespace {

// The "quendrix: " in front tells the question put on the terminal from the program's own text,
// which has no such prefix in the log.
constexpr char kQuestion[] = "quendrix: Proceed with Quendrix anyway? (Y/N) ";
constexpr char kSameFirmware[] = "The terminal adapter currently has the same version of firmware.";

bool HasRow(const ScreenModel& screen, const std::string& text) {
  for (const std::string& row : screen.rows) {
    if (row.find(text) != std::string::npos)
      return true;
  }
  return false;
}

class ForUsers : public EndToEndTest {
 protected:
  // Needs StartAdapter first, because the command's environment carries device_ as QUENDRIX_COM2.
  // The settings in extra are kept, and that one is added after them.
  std::unique_ptr<TerminalSession> OnTerminal(const TerminalSession::Options& extra = {}) {
    const Launch launch = Quendrix({"/c2", file_});
    TerminalSession::Options options = extra;
    options.env.insert(options.env.end(), launch.env.begin(), launch.env.end());
    return std::make_unique<TerminalSession>(launch.argv, options);
  }
};

TEST_F(ForUsers, BothOutputsInALogAskOnTheTerminal) {
  StartAdapter({"--revision", "3D"});
  const std::string log = dir_.Path("log");
  // The environment is left empty here because OnTerminal fills it in.
  TerminalSession::Options options{{}, log, true};
  auto session = OnTerminal(options);
  const std::string asked = session->ReadUntil(kQuestion, 30000);
  ASSERT_NE(asked.find(kQuestion), std::string::npos) << asked;
  EXPECT_NE(asked.find(kSameFirmware), std::string::npos) << asked;
  // The question with the typed y behind it, which shows that the answer was taken up on the
  // terminal.
  const std::string answered = std::string(kQuestion) + "y";
  // The first round types nothing until its wait has run out. After that the answer is typed again
  // in each round until it shows, 20 times at most, so one y lost on the way does not hang the
  // test.
  for (int tries = 0;
       tries < 20 && session->ReadUntil(answered, 500).find(answered) == std::string::npos; ++tries)
    session->Type("y\r");
  ProcessEnd end = session->Finish(120);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  // The log keeps the program's own texts.
  const std::string written = ReadWhole(log);
  // In the log the question stands without its prefix and with the answer behind it; the prefixed
  // form must stay on the terminal.
  EXPECT_NE(written.find("Proceed with Quendrix anyway? (Y/N) y"), std::string::npos) << written;
  EXPECT_EQ(written.find(kQuestion), std::string::npos) << written;
}

TEST_F(ForUsers, TheFinalScreenIsTheOldOneWithTheSignsOfLife) {
  StartAdapter();
  auto session = OnTerminal();
  ProcessEnd end = session->Finish(120);
  ASSERT_EQ(end.exitCode, 0) << end.out;
  // The probe's seconds and the time left went by on the way.
  EXPECT_TRUE(std::regex_search(end.out, std::regex("parameters\\.\\.\\. [0-9]+ s"))) << end.out;
  // Both signs of life are looked for in the raw output, which keeps what was later overwritten.
  // The replayed screen below holds just what is left at the end.
  EXPECT_NE(end.out.find(" s left"), std::string::npos) << end.out;
  const ScreenModel screen = ReplayOnScreen(end.out);
  // A control sequence the model does not know could leave its rows wrong, so the row checks below
  // count only when there was none.
  EXPECT_EQ(screen.unknownControls, "");
  EXPECT_FALSE(HasRow(screen, "Reading terminal adapter parameters"));
  EXPECT_TRUE(HasRow(screen, "Quendrix is proceeding...done."));
  EXPECT_TRUE(HasRow(screen, "Please wait while the terminal adapter reinitializes...done."));
  // A row that ends like "12 s" or "7 s left" would be a counter that was not wiped.
  for (const std::string& row : screen.rows)
    EXPECT_FALSE(std::regex_search(row, std::regex("[0-9] s( left)?$"))) << row;
}

TEST_F(ForUsers, CtrlCBeforeTheTransferEndsTheLineAndSaysNothingWasSent) {
  StartAdapter();
  auto session = OnTerminal();
  session->ReadUntil("Reading terminal adapter parameters...", 30000);
  session->Signal(SIGINT);
  ProcessEnd end = session->Finish(30);
  // The program must die of the signal itself, not exit with a code of its own, so that whoever
  // started it can see the interruption.
  EXPECT_EQ(end.signal, SIGINT) << end.out;
  // The first \r\n ends the unfinished progress line, so the note starts on a row of its own. The
  // terminal turns each \n of the program into \r\n.
  EXPECT_NE(end.out.find("Reading terminal adapter parameters...\r\n"
                         "quendrix: interrupted; nothing was sent\r\n"),
            std::string::npos)
      << end.out;
}

TEST_F(ForUsers, CtrlCDuringTheTransferSaysOnceThatEscapeStopsIt) {
  // At half a millisecond a byte, 20000 bytes take about ten seconds, against 1.5 for the
  // fixture's 3000. That leaves time for both signals to fall into the transfer. The file is
  // rewritten before the program starts and reads it.
  contents_ = UpdateHeader("QX-ISDN TA", "3D") + Payload(20000);
  file_ = dir_.Write("UPDATE.QX", contents_);
  StartAdapter();
  auto session = OnTerminal();
  // A percentage shows once the transfer is under way; a signal before that would end the program,
  // as in the test above.
  session->ReadUntil("%", 30000);
  session->Signal(SIGINT);
  session->Signal(SIGINT);
  ProcessEnd end = session->Finish(120);
  EXPECT_EQ(end.exitCode, 0) << end.out;
  EXPECT_NE(end.out.find("Ctrl-C does not stop the transfer; Escape does"), std::string::npos);
  // The note appears in the raw output but must be gone from the final screen.
  EXPECT_FALSE(HasRow(ReplayOnScreen(end.out), "Ctrl-C"));
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// Before the start command an Escape stops the run there; after it, the
// transfer at its first look at the keys, while the adapter waits for the file.
TEST_F(ForUsers, AnEscapeTypedAfterTheStartIsToldWhenItStopsTheTransfer) {
  StartAdapter();
  const std::string trace = dir_.Path("trace.txt");
  TerminalSession::Options options;
  options.env.push_back({"QUENDRIX_TRACE", trace});
  auto session = OnTerminal(options);
  ASSERT_TRUE(AwaitTraceRecord(trace, "> \"AT$Y="));
  session->Type("\x1b");
  ProcessEnd end = session->Finish(120);
  EXPECT_EQ(end.exitCode, 5) << end.out;
  EXPECT_NE(end.out.find("quendrix: the Escape was typed after the start of the download mode"),
            std::string::npos)
      << end.out;
}

// A datagram socket of the test's own, where the program's log record goes.
class LogSocket {
 public:
  // The socket has to be bound before the program runs, or its record has nowhere to go. A
  // constructor cannot use ASSERT, so the outcome of bind is kept for the test to check through
  // bound().
  explicit LogSocket(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // copy() writes no terminator. The address starts out zeroed and its last byte is left alone,
    // so the name stays terminated; the path has to be shorter than sun_path.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing a Unix socket leaves its name in the file system, so the name is removed separately.
  ~LogSocket() {
    close(fd_);
    unlink(path_.c_str());
  }
  // A copy would close the same descriptor and unlink the same path a second time.
  LogSocket(const LogSocket&) = delete;
  LogSocket& operator=(const LogSocket&) = delete;
  bool bound() const { return bound_; }
  // The records that came, each whole.
  std::vector<std::string> Records() const {
    std::vector<std::string> records;
    struct pollfd ready = {fd_, POLLIN, 0};
    // With a timeout of 0 this takes what is already queued and does not wait, so call it after
    // the program has ended. Each recv returns one datagram, which keeps the records apart; one
    // longer than 4096 bytes would be cut. The records are taken out of the queue, so a second
    // call does not return them again.
    while (poll(&ready, 1, 0) > 0) {
      char record[4096];
      const ssize_t length = recv(fd_, record, sizeof record, 0);
      if (length <= 0)
        break;
      records.emplace_back(record, static_cast<size_t>(length));
    }
    return records;
  }

 private:
  std::string path_;
  int fd_;
  bool bound_ = false;
};

TEST_F(ForUsers, EachUpdateLeavesOneRecordInTheSystemLog) {
  const LogSocket log(dir_.Path("log.socket"));
  ASSERT_TRUE(log.bound());
  StartAdapter();
  Launch launch = Quendrix({"/c2", file_});
  launch.env.push_back({"QUENDRIX_SYSLOG", dir_.Path("log.socket")});
  // A value that is easy to find, so that its absence from the record can be checked below.
  launch.env.push_back({"QUENDRIX_PASSWORD", "TOPSECRET"});
  ASSERT_EQ(RunProcess(launch, 120).exitCode, 0);
  const std::vector<std::string> records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  // 13 is the syslog priority of facility user (1) at severity notice (5): 1 * 8 + 5. The day is
  // two characters wide, padded with a space below 10. bytes counts the whole file, header
  // included, not just the image.
  const std::regex record(
      "<13>[A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} quendrix\\[[0-9]+\\]: COM2 device=" + device_ +
      " product=\"QX-ISDN TA\" before=\"3C\" after=\"3D\" bytes=" +
      std::to_string(contents_.size()) + " seconds=[0-9]+ status=0: update completed");
  EXPECT_TRUE(std::regex_match(records[0], record)) << records[0];
  // Looks for a part of the password, so that a shortened one would be caught too.
  EXPECT_EQ(records[0].find("SECRET"), std::string::npos);
}

TEST_F(ForUsers, TheSettingTurnsTheRecordOff) {
  const LogSocket log(dir_.Path("log.socket"));
  StartAdapter({"--fault", "silent"});
  Launch launch = Quendrix({"/c2", file_});
  launch.env.push_back({"QUENDRIX_SYSLOG", "off"});
  // The silent adapter makes the run fail before download mode, hence 1.
  EXPECT_EQ(RunProcess(launch, 120).exitCode, 1);
  EXPECT_TRUE(log.Records().empty());
}

// One run that ends before any update: what it is given, and the exit code and the exact standard
// error it must end with.
struct RefusedRun {
  const char* name;
  std::vector<std::string> args;  // FILE stands for a file of the row's contents
  std::string contents;
  std::vector<std::pair<std::string, std::string>> env;
  int status;
  std::string err;  // FILE as above
};

void PrintTo(const RefusedRun& c, std::ostream* out) {
  *out << c.name;
}

const RefusedRun kRefused[] = {
    {"EmptyFile", {"FILE"}, "", {}, 1, "quendrix: FILE: METHOD is \"\", not QUENDRIX YG\n"},
    {"TextFile",
     {"FILE"},
     "Release notes\nfor the adapter\n",
     {},
     1,
     "quendrix: FILE: the header holds \"Releasenotes\", a word that is none of METHOD, PRODUCT, "
     "BOARDID, CPUID, VERSION (in capitals)\n"},
    // The word that is no keyword, shown inert.
    {"UnknownWord",
     {"FILE"},
     "METHOD: QUENDRIX YG\r\nCHECK\x1b[2JSUM: 1234\r\n\x1a\r\n",
     {},
     1,
     "quendrix: FILE: the header holds \"CHECK?[2JSUM\", a word that is none of METHOD, PRODUCT, "
     "BOARDID, CPUID, VERSION (in capitals)\n"},
    {"UnknownParameter", {"/X", "FILE"}, "", {}, 2, "quendrix: unknown parameter \"/X\"\n"},
    {"SecondFileName",
     {"FILE", "OTHER.QX"},
     "",
     {},
     2,
     "quendrix: \"OTHER.QX\" is a second file name; name one file\n"},
    // Options as Linux programs write them, before or after the file.
    {"DashOption",
     {"-C2", "FILE"},
     "",
     {},
     2,
     "quendrix: \"-C2\" is no option; options begin with /: /C2 (quendrix --help lists them); a "
     "file of that name is ./-C2\n"},
    {"LongDashOption",
     {"FILE", "--verbose"},
     "",
     {},
     2,
     "quendrix: \"--verbose\" is no option; options begin with /: /verbose (quendrix --help lists "
     "them); a file of that name is ./--verbose\n"},
    {"NoSuchPort",
     {"/C5", "FILE"},
     "",
     {},
     2,
     "quendrix: \"/C5\" names no port; the ports are /C1 to /C4\n"},
    {"EmptyPassword",
     {"FILE"},
     "",
     {{"QUENDRIX_PASSWORD", ""}},
     2,
     "quendrix: QUENDRIX_PASSWORD is set but empty; unset it for the built-in default\n"},
    {"MisspeltSetting",
     {"FILE"},
     "",
     {{"QUENDRIX_ALOW", "same"}},
     1,
     "quendrix: warning: QUENDRIX_ALOW is no setting of quendrix and is ignored; its settings are "
     "QUENDRIX_COMn, QUENDRIX_PASSWORD, QUENDRIX_ALLOW, QUENDRIX_TRACE, QUENDRIX_SYSLOG, "
     "QUENDRIX_TLS_CA, QUENDRIX_REPORT, QUENDRIX_IDENTIFIED_AT\n"
     "quendrix: FILE: METHOD is \"\", not QUENDRIX YG\n"},
};

class Refused : public ForUsers, public ::testing::WithParamInterface<RefusedRun> {};

// The search goes on behind the inserted path, so a path that itself contains FILE is not replaced
// again and the loop ends. With file "/tmp/d/ROW.QX", "quendrix: FILE: METHOD" becomes "quendrix:
// /tmp/d/ROW.QX: METHOD".
std::string WithFile(std::string text, const std::string& file) {
  for (size_t at = text.find("FILE"); at != std::string::npos;
       at = text.find("FILE", at + file.size()))
    text.replace(at, 4, file);
  return text;
}

TEST_P(Refused, TellsItsCauseOnStandardError) {
  const RefusedRun& c = GetParam();
  const std::string file = dir_.Write("ROW.QX", c.contents);
  std::vector<std::string> args;
  for (const std::string& arg : c.args)
    args.push_back(arg == "FILE" ? file : arg);
  // No adapter is started. The port names a path that the test does not create, so a run that went
  // on to open it would tell another cause and fail the comparison.
  device_ = dir_.Path("no-device");
  Launch launch = Quendrix(args);
  launch.env.insert(launch.env.end(), c.env.begin(), c.env.end());
  const ProcessEnd run = RunProcess(launch);
  EXPECT_EQ(run.exitCode, c.status) << run.out;
  // Compared whole, not searched, so an additional line on standard error fails the row as well.
  EXPECT_EQ(run.err, WithFile(c.err, file));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
