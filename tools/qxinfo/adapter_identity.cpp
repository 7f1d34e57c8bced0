#include "adapter_identity.h"

#include "download.h"
#include "modem.h"
#include "ymodem_bytes.h"

AdapterIdentity IdentifyAdapterOn(int16_t comNumber) {
  AdapterIdentity identity;
  if (!ModemOpen(ModemProfiles[0].id, comNumber))
    return identity;
  // Listening first sends nothing to a receiver, which would take a command
  // for a damaged block.
  const int16_t probed = ModemCheckTransfer();
  const int16_t decider = ModemProbeDecider();
  // A C that came while an OK was pending is no request.
  if (probed == MR_RECEIVER_WAITING || (probed == MR_NONE && decider == YMODEM_REQUEST_CRC)) {
    identity.state = AdapterState::kReceiverWaiting;
    identity.request = probed == MR_RECEIVER_WAITING ? static_cast<char>(YMODEM_REQUEST_G)
                                                     : static_cast<char>(YMODEM_REQUEST_CRC);
  } else {
    char product[TEXT_SIZE] = "";
    char revision[TEXT_SIZE] = "";
    ModemDiscardInput();
    switch (IdentifyAdapter(product, revision)) {
      case MR_OK:
        identity.state = product[0] != '\0' && revision[0] != '\0' ? AdapterState::kIdentified
                                                                   : AdapterState::kUnlabelled;
        break;
      case MR_ERROR:
        identity.state = AdapterState::kRefused;
        break;
      default:
        identity.state = AdapterState::kSilent;
        break;
    }
    identity.product = product;
    identity.revision = revision;
  }
  identity.heard = ModemHeard();
  ModemRelease();
  return identity;
}
