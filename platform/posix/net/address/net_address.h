// A COM port that names a port on a terminal server instead of a device:
// rfc2217://HOST:PORT (the server's UART set over telnet), socket://HOST:PORT
// (raw TCP, the server fixes the line), and either inside TLS:
// rfc2217+tls://HOST:PORT, socket+tls://HOST:PORT. HOST is a name, an IPv4
// address or an IPv6 address in brackets.
#ifndef QUENDRIX_POSIX_NET_ADDRESS_H
#define QUENDRIX_POSIX_NET_ADDRESS_H

enum class NetKind { kRfc2217, kRaw, kRfc2217Tls, kRawTls };

constexpr bool NetKindEncrypted(NetKind kind) {
  return kind == NetKind::kRfc2217Tls || kind == NetKind::kRawTls;
}

constexpr bool NetKindTelnet(NetKind kind) {
  return kind == NetKind::kRfc2217 || kind == NetKind::kRfc2217Tls;
}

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

// The schemes inside TLS, and those of a raw port.
constexpr char kNetTlsScheme[] = "rfc2217+tls://";
constexpr char kNetRawTlsScheme[] = "socket+tls://";
constexpr char kNetRawScheme[] = "socket://";

// The form that names the same server port encrypted, and the raw form over
// the same transport.
constexpr const char* NetEncryptedScheme(NetKind kind) {
  return NetKindTelnet(kind) ? kNetTlsScheme : kNetRawTlsScheme;
}
constexpr const char* NetRawScheme(NetKind kind) {
  return NetKindEncrypted(kind) ? kNetRawTlsScheme : kNetRawScheme;
}

#endif
