// TCP ports on this machine for the servers the tests and the bench start.
#ifndef QUENDRIX_TESTS_LOCAL_PORTS_H
#define QUENDRIX_TESTS_LOCAL_PORTS_H

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreePort();

// Whether something listens on the IPv4 port, from the kernel's table.
bool Listening(int port);

#endif
