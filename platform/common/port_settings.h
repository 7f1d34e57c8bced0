// The ports' settings as the program gave them for the run (serial.h), for
// the backend's ports that use them.
#ifndef QUENDRIX_PLATFORM_PORT_SETTINGS_H
#define QUENDRIX_PLATFORM_PORT_SETTINGS_H

// The certificate authorities' file a TLS port trusts; null for the system's.
const char* PortTrustedAuthorities();

#endif
