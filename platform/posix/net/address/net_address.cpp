#include "net_address.h"

#include "port_kind.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace {

struct Scheme {
  const char* prefix;
  NetKind kind;
};

constexpr Scheme kSchemes[] = {
    {"rfc2217://", NetKind::kRfc2217},
    {kNetRawScheme, NetKind::kRaw},
    {kNetTlsScheme, NetKind::kRfc2217Tls},
    {kNetRawTlsScheme, NetKind::kRawTls},
};

bool ReadPort(const char* text, char* port, size_t size) {
  const size_t length = std::strlen(text);
  if (length == 0 || length >= size)
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  const long number = std::strtol(text, nullptr, 10);
  if (number < 1 || number > 65535)
    return false;
  std::snprintf(port, size, "%ld", number);
  return true;
}

bool CopyHost(const char* from, size_t length, char* host, size_t size) {
  if (length == 0 || length >= size)
    return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(from[i]);
    // Nothing that could end a library's address text or reach a terminal.
    if (!std::isgraph(c) || c == ',' || c == '[' || c == ']' || c == '/')
      return false;
  }
  std::memcpy(host, from, length);
  host[length] = '\0';
  return true;
}

bool IsLoopback(const struct sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(address);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(address);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
      return true;
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace

bool NetHostIsLoopback(const char* host) {
  struct addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0)
    return false;
  bool loopback = found != nullptr;
  for (const struct addrinfo* each = found; each != nullptr; each = each->ai_next)
    loopback = loopback && IsLoopback(each->ai_addr);
  freeaddrinfo(found);
  return loopback;
}

NetName ParseNetAddress(const char* device, NetAddress* address) {
  const Scheme* scheme = nullptr;
  for (const Scheme& candidate : kSchemes) {
    if (std::strncmp(device, candidate.prefix, std::strlen(candidate.prefix)) == 0)
      scheme = &candidate;
  }
  if (scheme == nullptr)
    return NetName::kDevice;
  const char* rest = device + std::strlen(scheme->prefix);
  address->kind = scheme->kind;
  if (std::strlen(rest) >= sizeof address->shown)
    return NetName::kMalformed;
  std::snprintf(address->shown, sizeof address->shown, "%s", rest);
  const char* colon;
  bool hostRead;
  if (rest[0] == '[') {
    const char* close = std::strchr(rest, ']');
    if (close == nullptr || close[1] != ':')
      return NetName::kMalformed;
    colon = close + 1;
    hostRead = CopyHost(rest + 1, static_cast<size_t>(close - rest - 1), address->host,
                        sizeof address->host) &&
               std::strchr(address->host, ':') != nullptr;
  } else {
    colon = std::strchr(rest, ':');
    if (colon == nullptr || std::strchr(colon + 1, ':') != nullptr)
      return NetName::kMalformed;
    hostRead =
        CopyHost(rest, static_cast<size_t>(colon - rest), address->host, sizeof address->host);
  }
  if (!hostRead || !ReadPort(colon + 1, address->port, sizeof address->port))
    return NetName::kMalformed;
  return NetName::kNetwork;
}

int16_t PortNameIsNetwork(const char* device) {
  NetAddress address;
  return ParseNetAddress(device, &address) != NetName::kDevice;
}
