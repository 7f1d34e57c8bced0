// A COM port that names a port on a terminal server instead of a device:
// rfc2217://HOST:PORT (the server's UART set over telnet), socket://HOST:PORT
// (raw TCP, the server fixes the line) or rfc2217+tls://HOST:PORT (RFC 2217
// inside TLS). HOST is a name, an IPv4 address or an IPv6 address in brackets.
#ifndef QUENDRIX_POSIX_NET_ADDRESS_H
#define QUENDRIX_POSIX_NET_ADDRESS_H

enum class NetKind { kRfc2217, kRaw, kRfc2217Tls };

struct NetAddress {
  NetKind kind;
  char host[256];  // without the brackets of an IPv6 address
  char port[6];
  char shown[272];  // HOST:PORT as the user wrote it, for causes
};

enum class NetName { kDevice, kNetwork, kMalformed };

// Whether device names a network port, and which; kMalformed when it starts
// like one but HOST:PORT cannot be read.
NetName ParseNetAddress(const char* device, NetAddress* address);

// Whether every address host resolves to is a loopback address.
bool NetHostIsLoopback(const char* host);

// The form that names the same server port encrypted.
constexpr char kNetTlsScheme[] = "rfc2217+tls://";

#endif
