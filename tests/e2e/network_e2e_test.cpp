// The real program against the adapter emulator behind a real terminal
// server (ser2net on 127.0.0.1, in front of the emulator's pseudo-terminal):
// a port named rfc2217://, rfc2217+tls:// or socket://.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ifaddrs.h>
#include <sched.h>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "delay_proxy.h"
#include "e2e_fixture.h"
#include "local_ports.h"
#include "made_certificates.h"
#include "telnet_noise_proxy.h"
#include "terminal_session.h"
#include "through_terminal_server.h"

namespace {

using Json = nlohmann::json;

constexpr char kNotResponding[] = "The terminal adapter at COM2 is not responding.";

// An IPv4 address of this machine that is not a loopback address; empty
// when it has none.
std::string OutwardAddress() {
  struct ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0)
    return "";
  std::string found;
  // Stops at the first address that fits, because found is then no longer empty.
  for (const struct ifaddrs* each = all; each != nullptr && found.empty(); each = each->ifa_next) {
    // An interface without an address has a null ifa_addr, so that is checked before the family is
    // read.
    if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_INET)
      continue;
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(each->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127)
      continue;
    char text[INET_ADDRSTRLEN];
    found = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  }
  // found holds its own copy of the text, so the list can go.
  freeifaddrs(all);
  return found;
}

// The two ends of one connection: layers is what ser2net speaks, scheme what the program is told
// to speak. They have to match for the update to work.
struct Carrier {
  const char* name;
  const char* layers;
  const char* scheme;
};

const Carrier kCarriers[] = {
    {"Rfc2217", "telnet(rfc2217)", "rfc2217://"},
    {"RawTcp", "", "socket://"},
};

void PrintTo(const Carrier& c, std::ostream* out) {
  *out << c.name;
}

class WholeUpdate : public ThroughTerminalServer, public ::testing::WithParamInterface<Carrier> {};

TEST_P(WholeUpdate, DeliversTheImageIntactAndSucceeds) {
  const Carrier& c = GetParam();
  // Bytes that telnet must double on their way.
  ASSERT_NE(contents_.find('\xff'), std::string::npos);
  StartAdapter();
  StartServer(c.layers);
  ProcessEnd run = RunProcess(Update(c.scheme + Address()), 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Quendrix successfully completed.\n"), std::string::npos) << run.out;
  EXPECT_EQ(AdapterEnds(), 0);
  // The emulator saves what it received, so this compares the bytes after both the program and the
  // server have handled them.
  EXPECT_EQ(Received(), contents_);
  // On loopback nothing crosses a network.
  EXPECT_EQ(run.err.find("in clear"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Carriers, WholeUpdate, ::testing::ValuesIn(kCarriers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThroughTerminalServer, ThePasswordCrossingANetworkInClearIsSaidOnce) {
  // Set before StartServer, because both the server's configuration and Address() read host_. The
  // warning is about traffic that leaves the machine, so the loopback address would not bring it
  // out.
  host_ = OutwardAddress();
  if (host_.empty())
    GTEST_SKIP() << "this machine has no address but loopback";
  StartAdapter();
  StartServer("telnet(rfc2217)");
  ProcessEnd run = RunProcess(Update("rfc2217://" + Address()), 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string warning = "quendrix: " + Address() +
                              " is reached across the network unencrypted: the adapter's download "
                              "password crosses it in clear; rfc2217+tls://" +
                              Address() + " is the encrypted form\n";
  // The second search starts one character after the first hit, so it finds only a repetition. Had
  // the first found nothing, npos + 1 wraps to 0 and the search covers the whole text again.
  const size_t said = run.err.find(warning);
  EXPECT_NE(said, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(warning, said + 1), std::string::npos) << run.err;
}

// qxinfo ports with COM1 on the server and COM3 on a port nothing listens on.
ProcessEnd QxinfoPorts(const std::string& address, const std::vector<std::string>& options) {
  Launch launch;
  launch.argv = {QX_QXINFO_BIN, "ports"};
  launch.argv.insert(launch.argv.end(), options.begin(), options.end());
  // COM2 is left unset, so that the listing also holds a port that is not on the network.
  launch.env = {{"QUENDRIX_COM1", "rfc2217://" + address},
                {"QUENDRIX_COM3", "socket://127.0.0.1:" + std::to_string(FreePort())}};
  return RunProcess(launch);
}

TEST_F(ThroughTerminalServer, QxinfoPortsTellsWhichNetworkPortsAnswerAndSendsNothing) {
  StartAdapter();
  StartServer("telnet(rfc2217)");
  ProcessEnd run = QxinfoPorts(Address(), {});
  // A port that does not answer is a finding of the listing, not a failure of the command.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  COM1  rfc2217://" + Address() +
                         " (set by QUENDRIX_COM1)\n    state     a port on a terminal server; it "
                         "answers and takes the adapter's line settings\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(" (set by QUENDRIX_COM3)\n    state     a port on a terminal server; it "
                         "does not answer (the cause is on standard error)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("Connection refused"), std::string::npos) << run.err;
  StopAdapter();
  // The emulator reports the commands it receives. None in its report means that asking about the
  // port did not reach into the adapter's dialogue.
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

TEST_F(ThroughTerminalServer, QxinfoPortsInJsonTellsTheSameOfNetworkPorts) {
  StartAdapter();
  StartServer("telnet(rfc2217)");
  ProcessEnd run = QxinfoPorts(Address(), {"--json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // With exceptions turned off, text that is not JSON gives a discarded value. The check below
  // then fails and shows the output, where an exception would hide it.
  const Json told = Json::parse(run.out, nullptr, false);
  ASSERT_TRUE(told.is_object()) << run.out;
  // The array is in port order: index 0 is COM1, 1 is COM2 and 2 is COM3.
  const Json& answering = told["com_ports"][0];
  EXPECT_EQ(answering["device"], "rfc2217://" + Address());
  EXPECT_EQ(answering["network"], true);
  EXPECT_EQ(answering["holding"]["state"], "free");
  EXPECT_EQ(answering["holding"]["message"],
            "a port on a terminal server; it answers and takes the adapter's line settings");
  const Json& silent = told["com_ports"][2];
  EXPECT_EQ(silent["network"], true);
  EXPECT_EQ(silent["holding"]["state"], "failed");
  EXPECT_EQ(told["com_ports"][1]["network"], false);
  EXPECT_NE(run.err.find("Connection refused"), std::string::npos) << run.err;
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

TEST_F(ThroughTerminalServer, EscapeDuringTheTransferCancelsIt) {
  StartAdapter();
  StartServer("telnet(rfc2217)");
  auto session = OnATerminal("rfc2217://" + Address());
  session->ReadUntil("Quendrix is proceeding...", 30000);
  // Waiting for a percentage puts the Escape into the transfer itself, not into the moment before
  // its first block.
  session->ReadUntil("%", 10000);
  session->Type("\x1b");
  ProcessEnd end = session->Finish(30);
  // The adapter took part of the image and may wait for the rest.
  EXPECT_EQ(end.exitCode, 5) << end.out;
  EXPECT_NE(end.out.find("There were too many error retries during Quendrix."), std::string::npos)
      << end.out;
  StopAdapter();
  // The emulator's own report shows that the cancellation went through the server and arrived, and
  // that the program did not merely stop sending.
  EXPECT_NE(AdapterReport().find("cancelled by the sender"), std::string::npos) << AdapterReport();
}

struct Death {
  const char* name;
  std::vector<std::string> shownBefore;  // on the terminal, in order, before the kill
  const char* message;
  int status;         // 1 before the adapter entered download mode, 5 after
  const char* cause;  // on standard error, after the port's address
};

const Death kDeaths[] = {
    {"InTheDialogue",
     {"Terminal adapter (COM2):"},
     "The terminal adapter at COM2 is not responding.",
     1,
     " closed the connection during the dialogue"},
    {"InTheTransfer",
     {"Quendrix is proceeding...", "%"},
     "There were too many error retries during Quendrix.",
     5,
     " was lost"},
};

void PrintTo(const Death& c, std::ostream* out) {
  *out << c.name;
}

class ServerKilled : public ThroughTerminalServer, public ::testing::WithParamInterface<Death> {};

TEST_P(ServerKilled, IsADeviceError) {
  const Death& c = GetParam();
  StartAdapter();
  StartServer("telnet(rfc2217)");
  auto session = OnATerminal("rfc2217://" + Address());
  for (const std::string& text : c.shownBefore)
    session->ReadUntil(text, 30000);
  server_->Signal(SIGKILL);
  ProcessEnd end = session->Finish(30);
  EXPECT_EQ(end.exitCode, c.status) << end.out;
  EXPECT_NE(end.out.find(c.message), std::string::npos) << end.out;
  EXPECT_EQ(end.out.find("successfully"), std::string::npos) << end.out;
  EXPECT_NE(end.out.find(Address() + c.cause), std::string::npos) << end.out;
}

INSTANTIATE_TEST_SUITE_P(Moments, ServerKilled, ::testing::ValuesIn(kDeaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThroughTerminalServer, AConnectionNotMadeWithinFiveSecondsIsGivenUp) {
  // A listener whose queue is full drops every further attempt unanswered.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  // Nothing ever accepts from this listener. On Linux a backlog of 0 still lets one connection
  // into the queue, so the two attempts below are enough to fill it.
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, because the attempt that finds the queue full would otherwise hold up the test
    // itself.
    queued.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(queued.back(), reinterpret_cast<struct sockaddr*>(&address), sizeof address);
  }
  // Gives the first attempt time to complete and take its place in the queue before the program
  // tries.
  usleep(100000);
  ProcessEnd run = RunProcess(Update("socket://" + Address()), 60);
  // Closed after the run, not before: these sockets are what keeps the queue full.
  for (int fd : queued)
    close(fd);
  close(listener);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(kNotResponding), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("cannot connect to " + Address() + ": no connection within 5 s"),
            std::string::npos)
      << run.err;
}

// A connection lost in the restart wait is made again, and the second
// identification then reads the revision whole, whatever the restart poll
// left on its way.
struct AfterReconnect {
  const char* name;
  const char* revisionAfter;
  int status;
};

const AfterReconnect kAfterReconnect[] = {
    {"TheFilesRevision", "3D", 0},
    {"AnotherRevision", "3B", 6},
};

void PrintTo(const AfterReconnect& c, std::ostream* out) {
  *out << c.name;
}

class ConnectionLostInTheRestartWait : public ThroughTerminalServer,
                                       public ::testing::WithParamInterface<AfterReconnect> {};

TEST_P(ConnectionLostInTheRestartWait, IsMadeAgainAndTheRevisionReadWhole) {
  const AfterReconnect& c = GetParam();
  StartAdapter({"--revision-after", c.revisionAfter});
  StartServer("telnet(rfc2217)");
  auto session = OnATerminal("rfc2217://" + Address());
  session->ReadUntil("Please wait while the terminal adapter reinitializes...", 60000);
  server_.reset();
  StartServer("telnet(rfc2217)");
  ProcessEnd end = session->Finish(60);
  EXPECT_EQ(end.exitCode, c.status) << end.out;
  EXPECT_NE(end.out.find("Quendrix successfully completed."), std::string::npos) << end.out;
  EXPECT_NE(end.out.find("the connection to " + Address() + " was lost"), std::string::npos)
      << end.out;
  EXPECT_NE(end.out.find("connected to " + Address() + " again"), std::string::npos) << end.out;
  EXPECT_NE(end.out.find("after its restart the adapter reports \"QX-ISDN TA\", revision \"" +
                         std::string(c.revisionAfter) + "\""),
            std::string::npos)
      << end.out;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

INSTANTIATE_TEST_SUITE_P(Revisions, ConnectionLostInTheRestartWait,
                         ::testing::ValuesIn(kAfterReconnect),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that sends a stream of telnet commands between the data bytes
// after the restart, which slows the answer beyond the identification's
// limit in wall time, although the connection is never silent.
TEST_F(ThroughTerminalServer, TheRevisionIsReadUnderAStreamOfTelnetCommands) {
  StartAdapter({"--revision-after", "3B"});
  StartServer("telnet(rfc2217)");
  TelnetNoiseProxy proxy(port_);
  auto session = OnATerminal("rfc2217://127.0.0.1:" + std::to_string(proxy.port()));
  session->ReadUntil("Please wait while the terminal adapter reinitializes...", 60000);
  proxy.StartNoise();
  ProcessEnd end = session->Finish(90);
  EXPECT_EQ(end.exitCode, 6) << end.out;
  EXPECT_NE(end.out.find("after its restart the adapter reports \"QX-ISDN TA\", revision \"3B\""),
            std::string::npos)
      << end.out;
  EXPECT_EQ(AdapterEnds(), 0);
}

// A console server's banner, which reaches the program late over a slow link,
// is no answer of the adapter's: the whole dialogue runs.
struct Banner {
  const char* name;
  const char* layers;
  const char* scheme;
  const char* text;  // in YAML's double quotes
  const char* said;  // on standard error
};

const Banner kBanners[] = {
    // G would read as a receiver waiting for a file, "O" and "K" as an answer.
    {"ReadAsAReceiverOnRawTcp", "", "socket://", "Gateway rack-3\\r\\n", "Gateway rack-3"},
    {"ReadAsAnAnswerOnRfc2217", "telnet(rfc2217)", "rfc2217://", "On rack 3, OK\\r\\n",
     "On rack 3, OK"},
};

void PrintTo(const Banner& c, std::ostream* out) {
  *out << c.name;
}

class BehindABanner : public ThroughTerminalServer, public ::testing::WithParamInterface<Banner> {
 protected:
  // 150 ms each way, as a wide-area link has.
  static constexpr int kLatencyMs = 150;
};

TEST_P(BehindABanner, TheWholeDialogueRuns) {
  const Banner& c = GetParam();
  StartAdapter();
  StartServer(c.layers, c.text);
  DelayProxy proxy(port_, kLatencyMs);
  const std::string url = c.scheme + std::string("127.0.0.1:") + std::to_string(proxy.port());
  Launch launch = Update(url);
  launch.env.push_back({"QUENDRIX_TRACE", dir_.Path("trace")});
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Terminal adapter (COM2):\n  QX-ISDN TA\n  3C\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("quendrix: the terminal server said: " + std::string(c.said) + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(ReadWhole(dir_.Path("trace")).find("terminal server \"" + std::string(c.said)),
            std::string::npos);
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

TEST_P(BehindABanner, QxinfoIdentifiesTheAdapter) {
  const Banner& c = GetParam();
  StartAdapter();
  StartServer(c.layers, c.text);
  DelayProxy proxy(port_, kLatencyMs);
  const std::string url = c.scheme + std::string("127.0.0.1:") + std::to_string(proxy.port());
  ProcessEnd run = RunQxinfo({"identify", "COM2"}, {{"QUENDRIX_COM2", url}});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  revision  3C\n  state     identified\n"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Banners, BehindABanner, ::testing::ValuesIn(kBanners),
                         [](const auto& info) { return std::string(info.param.name); });

// pyserial's RFC 2217 server offers COM-PORT-OPTION before it answers the
// client's offer: the negotiation is let settle, and the whole update goes.
TEST_F(ThroughTerminalServer, PyserialsServerIsServed) {
  ASSERT_EQ(access(kPyserialServer, X_OK), 0);
  StartAdapter();
  StartListener({"/usr/bin/python3", kPyserialServer, device_, std::to_string(port_)},
                "pyserial.out");
  ProcessEnd run = RunProcess(Update("rfc2217://" + Address()), 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

// A server that takes the connection and never says a word refuses
// nothing: the cause says that it did not answer.
TEST_F(ThroughTerminalServer, AServerThatNeverAnswersIsSaidNotToAnswer) {
  StartAdapter();
  int silent = 0;
  const int listener = ListenOnLoopback(&silent);
  const std::string address = "127.0.0.1:" + std::to_string(silent);
  ProcessEnd run = RunProcess(Update("rfc2217://" + address), 60);
  close(listener);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(address + " did not answer the telnet negotiation within "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("refuses"), std::string::npos) << run.err;
}

// ser2net closes a connection that carried nothing for 3 s, as the first
// probe is silent longer: the cause names the server's timeout, and nothing
// more is tried on the connection that is gone.
TEST_F(ThroughTerminalServer, AServerThatClosesAnIdleConnectionIsNamed) {
  StartAdapter();
  StartServer("telnet(rfc2217)", "", 3);
  Launch launch = Update("rfc2217://" + Address());
  launch.env.push_back({"QUENDRIX_TRACE", dir_.Path("trace")});
  ProcessEnd run = RunProcess(launch, 60);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(kNotResponding), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("quendrix: the terminal server " + Address() +
                         " closed the connection during the dialogue; a server whose idle "
                         "timeout is shorter than the adapter's first look"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("ser2net's timeout:"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("check the cable"), std::string::npos) << run.err;
  // After the loss nothing more goes to the line: no command, no cancel.
  const std::string trace = ReadWhole(dir_.Path("trace"));
  const size_t lost = trace.find("closed the connection");
  ASSERT_NE(lost, std::string::npos) << trace;
  EXPECT_EQ(trace.find(" > ", lost), std::string::npos) << trace;
  EXPECT_EQ(trace.find("cancel:"), std::string::npos) << trace;
}

// The launch's program, run in the child once prepare has succeeded.
Launch PreparedFirst(Launch launch, const std::function<bool()>& prepare) {
  const std::vector<std::string> argv = launch.argv;
  launch.argv.clear();
  launch.body = [argv, prepare]() -> int {
    if (!prepare())
      return 100;
    std::vector<char*> words;
    for (const std::string& word : argv)
      words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execv(words[0], words.data());
    return 101;
  };
  return launch;
}

// As a shell starts a program: a write to a closed connection ends it unless
// it guards against that (the test itself ignores it).
Launch AsFromAShell(Launch launch) {
  return PreparedFirst(launch, [] { return signal(SIGPIPE, SIG_DFL) != SIG_ERR; });
}

// A name in rack.test that resolves to 127.0.0.1 inside the run's own mount
// namespace, where /etc/hosts says so.
constexpr char kRackHost[] = "ts.rack.test";

Launch ResolvingTheRackHost(Launch launch, const ScratchDir& dir) {
  const std::string hosts = dir.Write("hosts", std::string("127.0.0.1 ") + kRackHost + "\n");
  return PreparedFirst(launch, [hosts] {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
  });
}

struct Certificate {
  const char* name;
  const char* server;          // the server's key and certificate
  const char* caFile;          // null: the system's store
  const char* cause;           // null: trusted
  const char* host = nullptr;  // in the port's name; null: the server's address
};

const Certificate kCertificates[] = {
    {"SignedByTheNamedAuthority", "server", "ca.pem", nullptr},
    {"SignedByAnother", "server", "other.pem", ": its certificate is not trusted"},
    {"MadeOutToAnotherName", "elsewhere", "ca.pem", ": its certificate is not made out to"},
    // The system's store knows nothing of the test's authority.
    {"NoAuthorityNamed", "server", nullptr, ": its certificate is not trusted"},
    // A name only in the subject, without a subject alternative name.
    {"OnlyACommonName", "cnonly", "ca.pem", ": its certificate is not made out to", "localhost"},
    // A wildcard stands for a whole label of the name, never for part of one.
    {"AWholeLabelWildcard", "wildcard", "ca.pem", nullptr, kRackHost},
    {"APartialWildcard", "partial", "ca.pem", ": its certificate is not made out to", kRackHost},
};

void PrintTo(const Certificate& c, std::ostream* out) {
  *out << c.name;
}

class OverTls : public ThroughTerminalServer, public ::testing::WithParamInterface<Certificate> {};

TEST_P(OverTls, TheServersCertificateIsChecked) {
  const Certificate& c = GetParam();
  MakeCertificates(dir_);
  StartAdapter();
  const std::string server = dir_.Path(c.server);
  StartServer("telnet(rfc2217),ssl(key=" + server + ".key,cert=" + server + ".pem)");
  const std::string named =
      c.host != nullptr ? std::string(c.host) + ":" + std::to_string(port_) : Address();
  Launch launch = Update("rfc2217+tls://" + named);
  if (c.host == kRackHost)
    launch = ResolvingTheRackHost(launch, dir_);
  if (c.caFile != nullptr)
    launch.env.push_back({"QUENDRIX_TLS_CA", dir_.Path(c.caFile)});
  ProcessEnd run = RunProcess(launch, 120);
  if (c.cause == nullptr) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(AdapterEnds(), 0);
    EXPECT_EQ(Received(), contents_);
    return;
  }
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(kNotResponding), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(named + c.cause), std::string::npos) << run.err;
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

INSTANTIATE_TEST_SUITE_P(Certificates, OverTls, ::testing::ValuesIn(kCertificates),
                         [](const auto& info) { return std::string(info.param.name); });

// A root run whose caller's environment names a plugin directory and a
// library configuration of its own loads neither, and updates as without
// them.
TEST_F(ThroughTerminalServer, NothingIsLoadedFromTheCallersEnvironment) {
  ASSERT_EQ(geteuid(), 0u) << "the test is about a run as root";
  MakeCertificates(dir_);
  StartAdapter();
  const std::string server = dir_.Path("server");
  StartServer("telnet(rfc2217),ssl(key=" + server + ".key,cert=" + server + ".pem)");
  const std::string plugins = dir_.Path("plugins");
  ASSERT_EQ(mkdir(plugins.c_str(), 0755), 0);
  for (const char* name : {"libgensio_net.so", "libgensio_telnet.so", "libgensio_ssl.so"})
    ASSERT_EQ(symlink(QX_MARKER_LIBRARY, (plugins + "/" + name).c_str()), 0);
  const std::string config =
      dir_.Write("openssl.cnf", std::string("openssl_conf = init\n[init]\nproviders = providers\n"
                                            "[providers]\nmarker = marker\n[marker]\nmodule = ") +
                                    QX_MARKER_LIBRARY + "\nactivate = 1\n");
  const std::string marks = dir_.Path("marks");
  Launch launch = Update("rfc2217+tls://" + Address());
  launch.env.insert(launch.env.end(), {{"QUENDRIX_TLS_CA", dir_.Path("ca.pem")},
                                       {"GENSIO_LIBRARY_PATH", plugins},
                                       {"OPENSSL_CONF", config},
                                       {"OPENSSL_MODULES", plugins},
                                       {"OPENSSL_ENGINES", plugins},
                                       {"QX_MARKER_FILE", marks}});
  ProcessEnd run = RunProcess(launch, 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
  EXPECT_NE(access(marks.c_str(), F_OK), 0) << "the caller's library was loaded";
}

// An authority's file that cannot serve is named with the reason, before
// anything is sent.
TEST_F(ThroughTerminalServer, AnAuthorityFileThatCannotServeIsNamedWithTheReason) {
  StartAdapter();
  const std::string text = dir_.Write("notes.pem", "no certificate here\n");
  const std::pair<std::string, std::string> files[] = {
      {dir_.Path("missing.pem"), "No such file or directory"},
      {text, "it holds no certificate in PEM form"},
  };
  for (const auto& [file, reason] : files) {
    Launch launch = Update("rfc2217+tls://" + Address());
    launch.env.push_back({"QUENDRIX_TLS_CA", file});
    ProcessEnd run = RunProcess(launch, 60);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("cannot use QUENDRIX_TLS_CA=" + file + ": " + reason + "\n"),
              std::string::npos)
        << run.err;
  }
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

// socat's OPENSSL-LISTEN in front of the adapter's device: a raw port inside
// TLS, with the certificate checked as for rfc2217+tls://.
struct RawTls {
  const char* name;
  const char* caFile;
  const char* cause;  // null: trusted
};

const RawTls kRawTls[] = {
    {"SignedByTheNamedAuthority", "ca.pem", nullptr},
    {"SignedByAnother", "other.pem", ": its certificate is not trusted"},
};

void PrintTo(const RawTls& c, std::ostream* out) {
  *out << c.name;
}

class BehindSocat : public ThroughTerminalServer, public ::testing::WithParamInterface<RawTls> {};

TEST_P(BehindSocat, ARawPortInsideTls) {
  const RawTls& c = GetParam();
  ASSERT_EQ(access("/usr/bin/socat", X_OK), 0) << "the test needs socat";
  MakeCertificates(dir_);
  StartAdapter();
  StartListener({"/usr/bin/socat",
                 "OPENSSL-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,cert=" +
                     dir_.Path("server.pem") + ",key=" + dir_.Path("server.key") + ",verify=0",
                 "FILE:" + device_ + ",raw,echo=0,b19200"},
                "socat.out");
  Launch update = Update("socket+tls://" + Address());
  update.env.push_back({"QUENDRIX_TLS_CA", dir_.Path(c.caFile)});
  ProcessEnd run = RunProcess(update, 120);
  if (c.cause == nullptr) {
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(AdapterEnds(), 0);
    EXPECT_EQ(Received(), contents_);
    EXPECT_EQ(run.err.find("in clear"), std::string::npos) << run.err;
    return;
  }
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find(Address() + c.cause), std::string::npos) << run.err;
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

INSTANTIATE_TEST_SUITE_P(Certificates, BehindSocat, ::testing::ValuesIn(kRawTls),
                         [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  const char* layers;  // null: nothing listens
  const char* scheme;
  bool held;  // another client holds the server's port
  // Each of these must appear on standard error. They are separate pieces because the address,
  // which differs from run to run, can stand between them.
  std::vector<std::string> cause;
};

// What ser2net says to a client that comes while another holds its port.
constexpr char kPortInUse[] = "Port already in use";
constexpr char kClosedSaying[] = " closed the connection at once, saying: Port already in use\n";

const Refusal kRefusals[] = {
    {"NothingListens", nullptr, "rfc2217://", false, {"cannot connect to ", "Connection refused"}},
    {"PlainTelnet", "telnet", "rfc2217://", false, {"refuses RFC 2217", "socket://"}},
    {"HeldRfc2217Port", "telnet(rfc2217)", "rfc2217://", true, {kClosedSaying}},
    {"HeldRawPort", "", "socket://", true, {kClosedSaying}},
};

// A connection to the port on 127.0.0.1; -1 when none is made.
int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// All a client reads from the port until the server closes, or 5 s pass.
std::string WhatAClientIsTold(int port) {
  const int fd = ConnectTo(port);
  std::string told;
  pollfd look = {fd, POLLIN, 0};
  char chunk[256];
  ssize_t got = 0;
  while (fd >= 0 && poll(&look, 1, 5000) > 0 && (got = read(fd, chunk, sizeof chunk)) > 0)
    told.append(chunk, static_cast<size_t>(got));
  if (fd >= 0)
    close(fd);
  return told;
}

void PrintTo(const Refusal& c, std::ostream* out) {
  *out << c.name;
}

class RefusedServer : public ThroughTerminalServer,
                      public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedServer, AsAPortThatCannotBeSetUp) {
  const Refusal& c = GetParam();
  StartAdapter();
  if (c.layers != nullptr)
    StartServer(c.layers);
  const int holder = c.held ? ConnectTo(port_) : -1;
  // The holder has the port once a second client is refused.
  if (c.held) {
    ASSERT_NE(WhatAClientIsTold(port_).find(kPortInUse), std::string::npos);
  }
  ProcessEnd run = RunProcess(AsFromAShell(Update(c.scheme + Address())), 60);
  Launch qxinfo;
  qxinfo.argv = {QX_QXINFO_BIN, "identify", "COM2"};
  qxinfo.env = {{"QUENDRIX_COM2", c.scheme + Address()}};
  ProcessEnd identify = RunProcess(AsFromAShell(qxinfo), 60);
  if (holder >= 0)
    close(holder);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.out.find(kNotResponding), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(Address()), std::string::npos) << run.err;
  EXPECT_EQ(identify.exitCode, 1) << identify.out << identify.err;
  for (const std::string& words : c.cause) {
    EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
    EXPECT_NE(identify.err.find(words), std::string::npos) << words << "\n" << identify.err;
  }
  // One cause, and no guess at the server's idle timeout.
  EXPECT_EQ(run.err.find("idle timeout"), std::string::npos) << run.err;
  StopAdapter();
  EXPECT_EQ(AdapterReport().find("qxemu: command"), std::string::npos) << AdapterReport();
}

INSTANTIATE_TEST_SUITE_P(Servers, RefusedServer, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
