#include "local_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<struct sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  // The table has ports in hexadecimal, so 8080 is sought as ":1F90"; 0A is the listening state.
  std::snprintf(wanted, sizeof wanted, ":%04X 00000000:0000 0A", port);
  std::string line;
  while (std::getline(table, line)) {
    if (line.find(wanted) != std::string::npos)
      return true;
  }
  return false;
}

namespace {

struct sockaddr_in Loopback(int port) {
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace

int ListenOnLoopback(int* port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<struct sockaddr*>(&address), length);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<struct sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return listener;
}

bool AcceptAndConnect(int listener, int targetPort, const std::atomic<bool>& stop, int* client,
                      int* server) {
  pollfd waiting{listener, POLLIN, 0};
  while (!stop && poll(&waiting, 1, 50) <= 0) {
  }
  if (stop)
    return false;
  *client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  *server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const struct sockaddr_in target = Loopback(targetPort);
  if (*client >= 0 &&
      connect(*server, reinterpret_cast<const struct sockaddr*>(&target), sizeof target) == 0)
    return true;
  close(*client);
  close(*server);
  return false;
}
