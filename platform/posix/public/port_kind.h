// What kind of port a name stands for, as the posix backend reads it; only
// it has ports on terminal servers.
#ifndef QUENDRIX_POSIX_PORT_KIND_H
#define QUENDRIX_POSIX_PORT_KIND_H

#include <cstdint>

// Whether a device name is a port on a terminal server (rfc2217://HOST:PORT,
// rfc2217+tls://HOST:PORT or socket://HOST:PORT) rather than a device.
int16_t PortNameIsNetwork(const char* device);

#endif
