// What answers on a port, found out without changing anything the adapter
// keeps: it listens for a receiver that waits for a file, then asks for the
// identification alone, and gives the port back without a factory reset.
#ifndef QUENDRIX_QXINFO_ADAPTER_IDENTITY_H
#define QUENDRIX_QXINFO_ADAPTER_IDENTITY_H

#include <cstdint>
#include <string>

enum class AdapterState {
  kIdentified,       // product name and revision told
  kUnlabelled,       // answered the identification without one of its labelled lines
  kRefused,          // answered the identification with ERROR
  kReceiverWaiting,  // asks for a file: an interrupted update left it so
  kSilent,           // no answer to the identification
  kNotOpened,        // the port did not open; the backend told why
};

struct AdapterIdentity {
  AdapterState state = AdapterState::kNotOpened;
  std::string product;   // empty when not told
  std::string revision;  // empty when not told
  char request = 0;      // the receiver's request character, G or C, while it waits
  int16_t heard = 0;     // ModemHeard: what came back on the port
};

// comNumber: 1 to 4, the COMn whose device the port settings name.
AdapterIdentity IdentifyAdapterOn(int16_t comNumber);

#endif
