/*
 * Picks a port by binding to port 0, where the kernel chooses, and tells a listener by its row in
 * the kernel's table. The chosen port is released again, so another process may take it before the
 * caller does.
 */
#include "local_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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
