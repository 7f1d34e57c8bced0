// A raw port (socat or ser2net in front of the adapter's device, plain or
// inside TLS) named as a telnet port, rfc2217:// or rfc2217+tls://: the run
// fails before anything reaches the adapter's line, the cause names the raw
// scheme and refuses nothing, and under that name the same port updates.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"
#include "made_certificates.h"
#include "through_terminal_server.h"

namespace {

constexpr char kSocat[] = "/usr/bin/socat";

// The causes, after the port's address and before the name it should have.
constexpr char kSilent[] =
    " did not answer the telnet negotiation within 5 s, and nothing was sent to its line; if it "
    "is a raw TCP port, name it ";
constexpr char kText[] =
    " sent text but no telnet within 5 s, and nothing was sent to its line; if it is a raw TCP "
    "port, name it ";

constexpr char kMuchText[] =
    " sent more text than a banner holds (4096 bytes) without a telnet command, and nothing was "
    "sent to its line; if it is a raw TCP port, name it ";

// More than a banner holds: the wait for telnet ends before its limit.
const std::string kLongBanner = [] {
  std::string text;
  while (text.size() < 6000)
    text += "rack-3 console, ";
  return text;
}();

struct RawPort {
  const char* name;
  bool socat;          // socat's OPENSSL-LISTEN; else ser2net with these layers
  const char* layers;  // under ser2net, over its TCP
  const char* banner;  // ser2net's, in YAML's double quotes; empty: none
  const char* named;   // the scheme the port is named with
  const char* raw;     // and the one it should be named with
  const char* cause;
};

const RawPort kRawPorts[] = {
    {"TlsBehindSocat", true, "", "", "rfc2217+tls://", "socket+tls://", kSilent},
    {"TlsBehindSer2net", false, "ssl(key=@.key,cert=@.pem)", "", "rfc2217+tls://", "socket+tls://",
     kSilent},
    {"TcpBehindSer2net", false, "", "", "rfc2217://", "socket://", kSilent},
    {"TcpWithABanner", false, "", "Gateway rack-3\\r\\n", "rfc2217://", "socket://", kText},
    {"TcpWithALongBanner", false, "", kLongBanner.c_str(), "rfc2217://", "socket://", kMuchText},
};

void PrintTo(const RawPort& c, std::ostream* out) {
  *out << c.name;
}

class ARawPortNamedForTelnet : public ThroughTerminalServer,
                               public ::testing::WithParamInterface<RawPort> {
 protected:
  // The port in front of the adapter's device. What reaches its line goes to
  // the file toLine: socat's dump of one connection, or ser2net's trace with
  // a line for each connection's open and close.
  void StartRawPort(const RawPort& c, const std::string& toLine) {
    const std::string server = dir_.Path("server");
    if (c.socat) {
      StartListener({kSocat, "-r", toLine,
                     "OPENSSL-LISTEN:" + std::to_string(port_) + ",bind=" + host_ +
                         ",reuseaddr,cert=" + server + ".pem,key=" + server + ".key,verify=0",
                     "FILE:" + device_ + ",raw,echo=0,b19200"},
                    "socat.out");
      return;
    }
    std::string layers = c.layers;
    for (size_t at = layers.find('@'); at != std::string::npos; at = layers.find('@'))
      layers.replace(at, 1, server);
    const std::string accepter =
        (layers.empty() ? "" : layers + ",") + "tcp," + host_ + "," + std::to_string(port_);
    const std::string config =
        dir_.Write("ser2net.yaml",
                   "connection: &adapter\n  accepter: " + accepter + "\n  connector: serialdev," +
                       device_ + ",19200n81,local\n  options:\n    banner: \"" + c.banner +
                       "\"\n    trace-write: " + toLine + "\n    trace-timestamp: true\n");
    StartListener({kSer2net, "-n", "-d", "-c", config}, "ser2net.out");
  }

  // What the line took on the port's first connection, once it has closed.
  std::string FirstConnectionsLine(const RawPort& c, const std::string& toLine) {
    if (c.socat) {
      server_->Wait(10);
      return ReadWhole(toLine);
    }
    std::string trace;
    for (int tries = 0; tries < 500; ++tries) {
      trace = ReadWhole(toLine);
      if (trace.find(" CLOSE port") != std::string::npos)
        break;
      usleep(10000);
    }
    const size_t opened = trace.find(" OPEN ");
    const size_t began = trace.find('\n', opened) + 1;
    const size_t closed = trace.find(" CLOSE ", began);
    // The close's line begins with its time stamp, "2027/01/02 13:08:35".
    constexpr size_t kStamp = 19;
    if (opened == std::string::npos || began == 0 || closed == std::string::npos ||
        closed < began + kStamp) {
      ADD_FAILURE() << "no connection in ser2net's trace:\n" << trace;
      return trace;
    }
    return trace.substr(began, closed - kStamp - began);
  }
};

TEST_P(ARawPortNamedForTelnet, FailsWithNothingOnTheLineAndUpdatesUnderItsRawName) {
  const RawPort& c = GetParam();
  ASSERT_EQ(access(kSocat, X_OK), 0) << "the test needs socat";
  MakeCertificates(dir_);
  StartAdapter();
  const std::string toLine = dir_.Path("to-line");
  StartRawPort(c, toLine);
  Launch named = Update(c.named + Address());
  named.env.push_back({"QUENDRIX_TLS_CA", dir_.Path("ca.pem")});
  ProcessEnd refused = RunProcess(named, 60);
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_NE(refused.out.find("The terminal adapter at COM2 is not responding."), std::string::npos)
      << refused.out;
  EXPECT_NE(refused.err.find("quendrix: " + Address() + c.cause + c.raw + Address() + "\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("refuses"), std::string::npos) << refused.err;
  EXPECT_EQ(FirstConnectionsLine(c, toLine), "");

  if (c.socat)
    StartRawPort(c, dir_.Path("to-line-again"));
  Launch raw = Update(c.raw + Address());
  raw.env.push_back({"QUENDRIX_TLS_CA", dir_.Path("ca.pem")});
  ProcessEnd run = RunProcess(raw, 120);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(AdapterEnds(), 0);
  EXPECT_EQ(Received(), contents_);
}

INSTANTIATE_TEST_SUITE_P(Ports, ARawPortNamedForTelnet, ::testing::ValuesIn(kRawPorts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
