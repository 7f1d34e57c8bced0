// A transfer's start and end told to the two that act on them: the signals,
// where a TERM then stops the transfer, and the ports, whose network links
// may then be made again.
#include "transfer_stop.h"

#include "serial_port.h"
#include "signals.h"

void TransferStopWatch(bool running) {
  SignalsWatchTransfer(running);
  SerialPort::TransferRunning(running);
}

void DialogueStopWatch(bool watching) {
  SignalsWatchDialogue(watching);
}

bool TransferStopRequested() {
  return SignalsStopRequested();
}
