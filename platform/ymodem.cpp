#include "ymodem.h"

int16_t NewYmodemSendWithOptions(PORT*, const char*, XferStatusCallback, XferProgressCallback,
                                 ...) {
  return XFER_BAD_OPTION;
}
