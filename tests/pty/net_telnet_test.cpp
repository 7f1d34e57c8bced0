// A port named rfc2217:// against a scripted terminal server in this process:
// what the port sends (its options, its line settings, its data with IAC
// doubled), and what it makes of the server's answers, its refusal, its
// silence on the control settings and its CTS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "serial.h"

namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kWont = 252, kDo = 253,
                  kDont = 254;
constexpr uint8_t kBinary = 0, kComPort = 44;
// COM-PORT-OPTION commands of the client; the server's answers add 100.
constexpr uint8_t kSetBaudRate = 1, kSetControl = 5, kNotifyModemState = 7, kServerBase = 100;
constexpr uint8_t kCtsChanged = 0x01, kCts = 0x10, kDsr = 0x20, kCd = 0x80;

// Takes numbers because a zero byte would end a plain C string, and several of the messages
// contain zeros.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes)
    text += static_cast<char>(b);
  return text;
}

// Frames a command as IAC SB 44 command value IAC SE. Command 107 with the value 16 gives 255 250
// 44 107 16 255 240.
std::string Subnegotiation(uint8_t command, const std::string& value) {
  return Bytes({kIac, kSb, kComPort, command}) + value + Bytes({kIac, kSe});
}

// What the server has read from the port, telnet undone.
struct Heard {
  std::string data;
  // Stored as two bytes without the IAC, so an offer of the COM port option is {251, 44}.
  std::vector<std::string> options;          // IAC WILL/WONT/DO/DONT and the option
  // Stored without the option byte 44, so a request for 8 data bits is {2, 8}.
  std::vector<std::string> subnegotiations;  // COM-PORT-OPTION command and value
};

class ScriptedServer {
 public:
  // kKeepsItsSpeed answers every baud rate with 9600.
  enum class Mode { kRfc2217, kRefusesRfc2217, kKeepsItsSpeed };

  // A greeting not empty goes to the client before the server's first
  // command, in the same write or pauseMs before it.
  ScriptedServer(Mode mode, uint8_t modemState, const std::string& greeting = "", int pauseMs = 0)
      : mode_(mode), modemState_(modemState), greeting_(greeting), pauseMs_(pauseMs) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<struct sockaddr*>(&address), length);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<struct sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }

  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
  // Bytes for the port, as the server's line received them (IAC doubled here).
  void Send(const std::string& raw) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only queued here; the server's thread writes it on a later round of its loop, after any
    // answers already waiting.
    outgoing_ += raw;
  }
  Heard heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can look through it while the thread goes
    // on adding.
    return heard_;
  }

 private:
  void Serve() {
    pollfd waiting{listener_, POLLIN, 0};
    while (!stop_ && poll(&waiting, 1, 20) <= 0) {
    }
    if (stop_)
      return;
    client_ = accept(listener_, nullptr, nullptr);
    const std::string offer = Bytes({kIac, kDo, kBinary, kIac, kWill, kBinary});
    if (pauseMs_ > 0) {
      Write(greeting_);
      usleep(pauseMs_ * 1000);
      Write(offer);
    } else {
      Write(greeting_ + offer);
    }
    while (!stop_) {
      pollfd entry{client_, POLLIN, 0};
      if (poll(&entry, 1, 10) > 0) {
        uint8_t buffer[1024];
        const ssize_t got = read(client_, buffer, sizeof buffer);
        if (got <= 0)
          break;
        for (ssize_t i = 0; i < got; ++i)
          Take(buffer[i]);
      }
      std::string pending;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pending.swap(outgoing_);
      }
      Write(pending);
    }
    close(client_);
  }

  void Write(const std::string& bytes) {
    if (!bytes.empty()) {
      ASSERT_EQ(write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
  }

  // One byte of the telnet stream from the port.
  void Take(uint8_t c) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == kSb) {
      if (c == kIac && !sawIac_) {
        sawIac_ = true;
        return;
      }
      if (sawIac_ && c == kSe) {
        sawIac_ = false;
        state_ = 0;
        Subnegotiated();
        return;
      }
      sawIac_ = false;
      sub_ += static_cast<char>(c);
      return;
    }
    if (state_ == kWill || state_ == kWont || state_ == kDo || state_ == kDont) {
      heard_.options.push_back(Bytes({state_, c}));
      if (c == kComPort && state_ == kWill)
        outgoing_ += Bytes({kIac, mode_ != Mode::kRefusesRfc2217 ? kDo : kDont, kComPort});
      state_ = 0;
      return;
    }
    if (state_ == kIac) {
      state_ = 0;
      if (c == kIac)
        heard_.data += static_cast<char>(c);
      else if (c == kSb)
        StartSubnegotiation();
      else
        state_ = c;
      return;
    }
    if (c == kIac)
      state_ = kIac;
    else
      heard_.data += static_cast<char>(c);
  }

  void StartSubnegotiation() {
    state_ = kSb;
    sub_.clear();
  }

  // Answers every COM-PORT-OPTION setting with its value but the control
  // settings, as a server in front of a device without modem lines does; the
  // modem state goes first.
  void Subnegotiated() {
    heard_.subnegotiations.push_back(sub_.substr(1));
    if (sub_.size() < 2 || static_cast<uint8_t>(sub_[0]) != kComPort)
      return;
    const uint8_t command = static_cast<uint8_t>(sub_[1]);
    if (!toldModemState_) {
      toldModemState_ = true;
      outgoing_ += Subnegotiation(kServerBase + kNotifyModemState,
                                  std::string(1, static_cast<char>(modemState_)));
    }
    if (command == kSetBaudRate && mode_ == Mode::kKeepsItsSpeed)
      outgoing_ += Subnegotiation(kServerBase + command, Bytes({0, 0, 0x25, 0x80}));
    else if (command != kSetControl)
      outgoing_ += Subnegotiation(kServerBase + command, sub_.substr(2));
  }

  Mode mode_;
  uint8_t modemState_;
  std::string greeting_;
  int pauseMs_;
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it and the server's thread reads it, neither under the
  // mutex.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string outgoing_;
  Heard heard_;
  uint8_t state_ = 0;
  bool sawIac_ = false;
  bool toldModemState_ = false;
  std::string sub_;
};

PORT* OpenCom1(const std::string& url) {
  PortNameDevice(COM1, url.c_str());
  return PortOpenGreenleaf(COM1, 19200, 'N', 8, 1);
}

bool HeardOption(const Heard& heard, uint8_t verb, uint8_t option) {
  for (const std::string& each : heard.options) {
    if (each == Bytes({verb, option}))
      return true;
  }
  return false;
}

TEST(Rfc2217Port, AsksForTheAdaptersLineAndTakesBinaryBothWays) {
  ScriptedServer server(ScriptedServer::Mode::kRfc2217, kCts);
  PORT* port = OpenCom1(server.Url());
  ASSERT_EQ(port->status, SERIAL_OK);
  port->Close(port);
  const Heard heard = server.heard();
  EXPECT_TRUE(HeardOption(heard, kWill, kComPort));
  EXPECT_TRUE(HeardOption(heard, kWill, kBinary));
  EXPECT_TRUE(HeardOption(heard, kDo, kBinary));
  // Each is a command and its value. The rate takes four bytes, highest first: 0x4b00 is 75 * 256
  // = 19200.
  const std::vector<std::string> settings = {
      Bytes({1, 0, 0, 0x4b, 0}),  // 19200 baud
      Bytes({2, 8}),              // 8 data bits
      Bytes({3, 1}),              // no parity
      Bytes({4, 1}),              // 1 stop bit
      Bytes({5, 3}),              // hardware flow control
      Bytes({5, 8}),              // DTR on
      Bytes({5, 11}),             // RTS on
  };
  for (const std::string& setting : settings) {
    // Searched for anywhere in the list, so neither the order of the settings nor additional ones
    // matter.
    bool asked = false;
    for (const std::string& heardOne : heard.subnegotiations)
      asked = asked || heardOne == setting;
    EXPECT_TRUE(asked) << "setting " << static_cast<int>(setting[0]) << " "
                       << static_cast<int>(setting.back());
  }
  // Opening sends the adapter nothing.
  EXPECT_EQ(heard.data, "");
}

TEST(Rfc2217Port, DoublesIacInWhatItSendsAndUndoesItInWhatItReceives) {
  ScriptedServer server(ScriptedServer::Mode::kRfc2217, kCts);
  PORT* port = OpenCom1(server.Url());
  ASSERT_EQ(port->status, SERIAL_OK);
  // Holds single and adjacent 255 bytes, a zero, and a CR at the end, after which plain telnet
  // would want another byte but binary mode does not.
  const std::string sent = Bytes({0x41, 0xff, 0xff, 0x00, 0xff, 0x0d});
  ASSERT_EQ(PortWrite(port, reinterpret_cast<const uint8_t*>(sent.data()),
                      static_cast<int32_t>(sent.size()), 1000),
            static_cast<int32_t>(sent.size()));
  EXPECT_EQ(PortDrain(port, 1000), SERIAL_OK);
  // Send adds no doubling, so the pairs are written out: six bytes on the connection make four
  // received characters.
  server.Send(Bytes({0x42, kIac, kIac, 0x43, kIac, kIac}));
  std::string received;
  for (int i = 0; i < 4; ++i) {
    const int16_t c = ReadCharTimed(port, 2000);
    ASSERT_GE(c, 0);
    received += static_cast<char>(c);
  }
  // The server reads in its own thread and may lag behind the drain, so this waits up to a second
  // for the data.
  for (int i = 0; i < 100 && server.heard().data.size() < sent.size(); ++i)
    usleep(10000);
  port->Close(port);
  EXPECT_EQ(received, Bytes({0x42, 0xff, 0x43, 0xff}));
  EXPECT_EQ(server.heard().data, sent);
}

TEST(Rfc2217Port, DiscardingReceivedCharactersDropsWhatHasArrived) {
  ScriptedServer server(ScriptedServer::Mode::kRfc2217, kCts);
  PORT* port = OpenCom1(server.Url());
  ASSERT_EQ(port->status, SERIAL_OK);
  server.Send("stale");
  ASSERT_EQ(ReadCharTimed(port, 2000), 's');
  // The 's' shows that the text has begun to arrive. The pause lets the rest come in too, or a
  // late character could turn up after the buffer is cleared.
  usleep(100000);
  EXPECT_EQ(ClearRXBuffer(port), SERIAL_OK);
  EXPECT_EQ(ReadCharTimed(port, 100), SERIAL_TIMEOUT);
  server.Send("new");
  EXPECT_EQ(ReadCharTimed(port, 2000), 'n');
  port->Close(port);
}

// The server's first report of the modem lines, and whether it holds the
// line: CTS low is followed once the report shows that the server sees the
// lines (a change, or DSR or CD up); a server in front of a device without
// modem lines reports all of them low and none changed.
struct FirstModemReport {
  const char* name;
  uint8_t state;
  bool held;
};

const FirstModemReport kFirstModemReports[] = {
    {"ACtsDropTheServerSaw", kCtsChanged, true},
    {"CtsLowWithDsrAndCdUp", kDsr | kCd, true},
    {"EveryLineLowNoneChanged", 0, false},
};

void PrintTo(const FirstModemReport& c, std::ostream* out) {
  *out << c.name;
}

class CtsFromTheServer : public ::testing::TestWithParam<FirstModemReport> {};

TEST_P(CtsFromTheServer, HoldsTheLineOnlyWhenTheServerSeesModemLines) {
  const FirstModemReport& c = GetParam();
  ScriptedServer server(ScriptedServer::Mode::kRfc2217, c.state);
  PORT* port = OpenCom1(server.Url());
  ASSERT_EQ(port->status, SERIAL_OK);
  const uint8_t line[] = "AT\r\n";
  ASSERT_EQ(PortWrite(port, line, 4, 1000), 4);
  if (c.held) {
    // Held, the four characters never leave for the line.
    EXPECT_EQ(PortDrain(port, 300), SERIAL_TIMEOUT);
    EXPECT_EQ(server.heard().data, "");
    server.Send(Subnegotiation(kServerBase + kNotifyModemState,
                               std::string(1, static_cast<char>(c.state | kCtsChanged | kCts))));
  }
  EXPECT_EQ(PortDrain(port, 5000), SERIAL_OK);
  for (int i = 0; i < 100 && server.heard().data.size() < 4; ++i)
    usleep(10000);
  port->Close(port);
  EXPECT_EQ(server.heard().data, "AT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Reports, CtsFromTheServer, ::testing::ValuesIn(kFirstModemReports),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rfc2217Port, AServerThatKeepsAnotherSpeedIsToldInTheLinesWords) {
  ScriptedServer server(ScriptedServer::Mode::kKeepsItsSpeed, kCts);
  testing::internal::CaptureStderr();
  PORT* port = OpenCom1(server.Url());
  const std::string cause = testing::internal::GetCapturedStderr();
  EXPECT_LT(port->status, 0);
  EXPECT_NE(cause.find("keeps its line at 9600 8N1; it must take 19200 8N1"), std::string::npos)
      << cause;
}

TEST(Rfc2217Port, AServerThatRefusesTheOptionIsRefused) {
  ScriptedServer server(ScriptedServer::Mode::kRefusesRfc2217, kCts);
  // The port explains a refusal on standard error, so the capture has to start before the open.
  testing::internal::CaptureStderr();
  PORT* port = OpenCom1(server.Url());
  const std::string cause = testing::internal::GetCapturedStderr();
  EXPECT_LT(port->status, 0);
  EXPECT_NE(cause.find("refuses RFC 2217"), std::string::npos) << cause;
  // The message must also point to the raw socket form of the same address.
  EXPECT_NE(cause.find("socket://127.0.0.1:"), std::string::npos) << cause;
  EXPECT_EQ(server.heard().data, "");
}

// A server that greets before it negotiates: the greeting is its banner,
// and its commands, in the same write or a second later, still reach the
// telnet layer whole.
struct Greeting {
  const char* name;
  int pauseMs;
};

const Greeting kGreetings[] = {
    {"InTheSameWrite", 0},
    {"ASecondBefore", 1000},
};

void PrintTo(const Greeting& c, std::ostream* out) {
  *out << c.name;
}

class AServerThatGreetsFirst : public ::testing::TestWithParam<Greeting> {};

TEST_P(AServerThatGreetsFirst, IsATelnetServerWithABanner) {
  ScriptedServer server(ScriptedServer::Mode::kRfc2217, kCts, "Welcome to rack 3\r\n",
                        GetParam().pauseMs);
  testing::internal::CaptureStderr();
  PORT* port = OpenCom1(server.Url());
  const std::string told = testing::internal::GetCapturedStderr();
  ASSERT_EQ(port->status, SERIAL_OK) << told;
  port->Close(port);
  EXPECT_NE(told.find("the terminal server said: Welcome to rack 3\n"), std::string::npos) << told;
  const Heard heard = server.heard();
  EXPECT_TRUE(HeardOption(heard, kWill, kBinary));
  EXPECT_TRUE(HeardOption(heard, kDo, kBinary));
  EXPECT_EQ(heard.data, "");
}

INSTANTIATE_TEST_SUITE_P(Greetings, AServerThatGreetsFirst, ::testing::ValuesIn(kGreetings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
