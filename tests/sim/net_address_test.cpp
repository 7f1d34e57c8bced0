// How a COM port's setting names a port on a terminal server.
#include <gtest/gtest.h>

#include <string>

#include "net_address.h"

namespace {

struct Named {
  const char* name;
  const char* setting;
  NetName outcome;
  NetKind kind;
  const char* host;
  const char* port;
};

const Named kNamed[] = {
    {"DevicePath", "/dev/ttyUSB0", NetName::kDevice, NetKind::kRaw, "", ""},
    {"Rfc2217ByName", "rfc2217://console-7.example:2001", NetName::kNetwork, NetKind::kRfc2217,
     "console-7.example", "2001"},
    {"RawByIpv4", "socket://10.0.0.5:4001", NetName::kNetwork, NetKind::kRaw, "10.0.0.5", "4001"},
    {"TlsByIpv6", "rfc2217+tls://[fe80::1%eth0]:7000", NetName::kNetwork, NetKind::kRfc2217Tls,
     "fe80::1%eth0", "7000"},
    {"RawInsideTls", "socket+tls://console-7.example:7001", NetName::kNetwork, NetKind::kRawTls,
     "console-7.example", "7001"},
    {"LeadingZerosInThePort", "socket://host:00080", NetName::kNetwork, NetKind::kRaw, "host",
     "80"},
    {"NoPort", "rfc2217://host", NetName::kMalformed, NetKind::kRfc2217, "", ""},
    {"EmptyPort", "rfc2217://host:", NetName::kMalformed, NetKind::kRfc2217, "", ""},
    {"PortZero", "socket://host:0", NetName::kMalformed, NetKind::kRaw, "", ""},
    {"PortBeyondTcp", "socket://host:65536", NetName::kMalformed, NetKind::kRaw, "", ""},
    {"PortWithAPath", "socket://host:80/x", NetName::kMalformed, NetKind::kRaw, "", ""},
    {"EmptyHost", "socket://:80", NetName::kMalformed, NetKind::kRaw, "", ""},
    {"Ipv6WithoutBrackets", "rfc2217://::1:2217", NetName::kMalformed, NetKind::kRfc2217, "", ""},
    {"BracketsAroundANonIpv6", "rfc2217://[host]:2217", NetName::kMalformed, NetKind::kRfc2217, "",
     ""},
    {"UnclosedBracket", "rfc2217://[::1:2217", NetName::kMalformed, NetKind::kRfc2217, "", ""},
    {"CommaThatWouldEndTheLibrarysText", "socket://a,b:80", NetName::kMalformed, NetKind::kRaw, "",
     ""},
    {"ControlCharacterInHost", "socket://a\x1b[2Jb:80", NetName::kMalformed, NetKind::kRaw, "", ""},
};

void PrintTo(const Named& c, std::ostream* out) {
  *out << c.name;
}

class PortSetting : public ::testing::TestWithParam<Named> {};

TEST_P(PortSetting, IsReadAsItsForm) {
  const Named& c = GetParam();
  NetAddress address = {};
  ASSERT_EQ(ParseNetAddress(c.setting, &address), c.outcome);
  if (c.outcome != NetName::kNetwork)
    return;
  EXPECT_EQ(address.kind, c.kind);
  EXPECT_STREQ(address.host, c.host);
  EXPECT_STREQ(address.port, c.port);
  const std::string setting = c.setting;
  EXPECT_EQ(address.shown, setting.substr(setting.find("://") + 3));
}

INSTANTIATE_TEST_SUITE_P(Settings, PortSetting, ::testing::ValuesIn(kNamed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortSetting, AHostLongerThanAnyNameIsMalformed) {
  const std::string setting = "socket://" + std::string(300, 'h') + ":80";
  NetAddress address = {};
  EXPECT_EQ(ParseNetAddress(setting.c_str(), &address), NetName::kMalformed);
}

struct Host {
  const char* name;
  const char* host;
  bool loopback;
};

const Host kHosts[] = {
    {"Ipv4Loopback", "127.0.0.1", true},
    {"AnyOf127", "127.45.0.9", true},
    {"Ipv6Loopback", "::1", true},
    {"Ipv4MappedLoopback", "::ffff:127.0.0.1", true},
    {"DocumentationAddress", "192.0.2.200", false},
    {"Ipv6Address", "2001:db8::1", false},
    {"UnknownName", "no-such-host.invalid", false},
};

void PrintTo(const Host& c, std::ostream* out) {
  *out << c.name;
}

class HostOnThisMachine : public ::testing::TestWithParam<Host> {};

TEST_P(HostOnThisMachine, IsLoopbackOnlyWhenEveryAddressIs) {
  EXPECT_EQ(NetHostIsLoopback(GetParam().host), GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostOnThisMachine, ::testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
