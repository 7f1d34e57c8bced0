// Feeds arbitrary port settings to the reader of network port names: it reads
// nothing outside the text, a name without a network scheme is a device, and
// a network name it takes has a host of printable characters without the
// separators of the library's address text and a port of 1 to 65535.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net_address.h"

namespace {

void Check(bool holds) {
  if (!holds)
    std::abort();
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string setting(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
  NetAddress address;
  const NetName name = ParseNetAddress(setting.c_str(), &address);
  const bool networkScheme =
      StartsWith(setting, "rfc2217://") || StartsWith(setting, "socket://") ||
      StartsWith(setting, "rfc2217+tls://") || StartsWith(setting, "socket+tls://");
  Check((name == NetName::kDevice) == !networkScheme);
  if (name != NetName::kNetwork)
    return 0;
  const size_t hostLength = strnlen(address.host, sizeof address.host);
  Check(hostLength > 0 && hostLength < sizeof address.host);
  for (size_t i = 0; i < hostLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(address.host[i]);
    Check(std::isgraph(c) && std::strchr(",[]/", c) == nullptr);
  }
  const long port = std::strtol(address.port, nullptr, 10);
  Check(port >= 1 && port <= 65535);
  Check(setting.size() >= std::strlen(address.shown) &&
        setting.compare(setting.size() - std::strlen(address.shown), std::string::npos,
                        address.shown) == 0);
  return 0;
}
