// TCP ports on this machine for the servers the tests and the bench start.
#ifndef QUENDRIX_TESTS_LOCAL_PORTS_H
#define QUENDRIX_TESTS_LOCAL_PORTS_H

#include <atomic>

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreePort();

// Whether something listens on the IPv4 port, from the kernel's table.
bool Listening(int port);

// A relay's two ends on 127.0.0.1: a socket that listens on a free port, told
// in *port.
int ListenOnLoopback(int* port);
// The first connection to listener, in *client, and one made for it to
// targetPort, in *server; false when stop is set first or either fails,
// with nothing left open.
bool AcceptAndConnect(int listener, int targetPort, const std::atomic<bool>& stop, int* client,
                      int* server);

#endif
