// The program's YMODEM-g sender alone on a device, without the AT dialogue,
// on the program's own path: the port's line-time account paces it.
//
//   ymodem_send DEVICE FILE
#include <cstdio>
#include <cstdlib>

#include "serial.h"
#include "ymodem.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ymodem_send DEVICE FILE\n");
    return 2;
  }
  setenv("QUENDRIX_COM1", argv[1], 1);
  PORT* port = PortOpenGreenleaf(COM1, 19200, 'N', 8, 1);
  if (port->status < 0)
    return 1;
  port->UseRtsCts(port, 1);
  const int16_t sent = NewYmodemSendWithOptions(port, argv[2], nullptr, nullptr,
                                                static_cast<int>(YMODEM_OPTION_STREAMING), 0);
  port->Close(port);
  if (sent != 1) {
    std::fprintf(stderr, "ymodem_send: the sender ended with %d\n", sent);
    return 1;
  }
  return 0;
}
