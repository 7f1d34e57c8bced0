// COM2 opened on a pseudo-terminal for the length of a test.
#ifndef QUENDRIX_TESTS_SERIAL_TEST_PORT_H
#define QUENDRIX_TESTS_SERIAL_TEST_PORT_H

#include <string>

#include "pseudo_terminal.h"
#include "same_settings.h"
#include "serial.h"

inline PORT* OpenCom2(const std::string& device, int32_t baud = 19200, char parity = 'N',
                      int16_t dataBits = 8, int16_t stopBits = 1) {
  PortNameDevice(COM2, device.c_str());
  return PortOpenGreenleaf(COM2, baud, parity, dataBits, stopBits);
}

// Closes the port at the end of the test, also when an assertion ends it early,
// so the next test finds COM2 free.
class TestPort {
 public:
  explicit TestPort(const PseudoTerminal& pty) : port_(OpenCom2(pty.path())) {}
  ~TestPort() {
    if (port_->status >= 0)
      port_->Close(port_);
  }
  TestPort(const TestPort&) = delete;
  TestPort& operator=(const TestPort&) = delete;

  PORT* get() const { return port_; }

 private:
  PORT* port_;
};

#endif
