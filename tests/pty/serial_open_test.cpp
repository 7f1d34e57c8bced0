// Opening and closing a port on a pseudo-terminal: the settings the device gets
// and the ones it gets back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.h"
#include "pseudo_terminal.h"
#include "same_settings.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

// A pseudo-terminal keeps every character 8 bits without parity whatever it is
// asked, so the frames here differ only in speed and stop bits.
struct LineCase {
  int32_t baud;
  char parity;
  int16_t stopBits;
  // Expected result, not input: the termios constant for baud, compared with both the input and
  // the output speed.
  speed_t speed;
  // What must remain of c_cflag under the CSTOPB mask: 0 for one stop bit, CSTOPB itself for two.
  tcflag_t stopBit;
};

// GoogleTest picks this up by argument type to name a failing case; {9600, 'n', 2} prints as "9600
// n 8 2", with the data bits fixed at 8.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.baud << ' ' << c.parity << " 8 " << c.stopBits;
}

class OpenSettingsTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(OpenSettingsTest, DeviceIsRawWithTheLineSettingsAndRtsCts) {
  const LineCase& c = GetParam();
  PseudoTerminal pty;
  PORT* port = OpenCom2(pty.path(), c.baud, c.parity, 8, c.stopBits);
  ASSERT_GE(port->status, 0);
  // Taken while the port is open, because closing puts the earlier settings back; the checks below
  // work on this copy.
  const struct termios tio = pty.SlaveSettings();
  port->Close(port);

  EXPECT_EQ(cfgetispeed(&tio), c.speed);
  EXPECT_EQ(cfgetospeed(&tio), c.speed);
  // Masking PARENB together with CSIZE lets one comparison demand both eight data bits and no
  // parity.
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB), CS8);
  EXPECT_EQ(tio.c_cflag & CSTOPB, c.stopBit);
  EXPECT_EQ(tio.c_cflag & (CRTSCTS | CREAD | CLOCAL), CRTSCTS | CREAD | CLOCAL);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // Without canonical mode, VMIN 1 and VTIME 0 let a single byte satisfy a read, with no timer in
  // the driver.
  EXPECT_EQ(tio.c_cc[VMIN], 1);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, OpenSettingsTest,
                         ::testing::Values(LineCase{19200, 'N', 1, B19200, 0},
                                           LineCase{9600, 'n', 2, B9600, CSTOPB},
                                           LineCase{115200, 'N', 1, B115200, 0}));

struct RefusedCase {
  int32_t baud;
  char parity;
  int16_t dataBits;
  int16_t stopBits;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.baud << ' ' << c.parity << ' ' << c.dataBits << ' ' << c.stopBits;
}

class RefusedSettingsTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSettingsTest, FailWithOneLineAndLeaveTheDeviceAlone) {
  const RefusedCase& c = GetParam();
  PseudoTerminal pty;
  const struct termios before = pty.SlaveSettings();
  // The open runs in a child so that its standard output and error can be examined; exit code 0
  // means the open was refused.
  ProcessEnd child = RunChild([&] {
    PORT* port = OpenCom2(pty.path(), c.baud, c.parity, c.dataBits, c.stopBits);
    return port->status < 0 ? 0 : 1;
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.out, "");
  EXPECT_NE(child.err.find(pty.path()), std::string::npos) << child.err;
  // The first newline must also be the last character, so there is exactly one line. On empty
  // output both sides would equal npos, so the search for the path above is what demands a
  // message.
  EXPECT_EQ(child.err.find('\n'), child.err.size() - 1) << child.err;
  EXPECT_TRUE(SameSettings(pty.SlaveSettings(), before));
}

// Each row spoils one value of the frame 19200 N 8 1, which the cases above open successfully, so
// a refusal can be put down to that value.
INSTANTIATE_TEST_SUITE_P(Lines, RefusedSettingsTest,
                         ::testing::Values(RefusedCase{12345, 'N', 8, 1},
                                           RefusedCase{19200, 'X', 8, 1},
                                           RefusedCase{19200, 'N', 4, 1},
                                           RefusedCase{19200, 'N', 9, 1},
                                           RefusedCase{19200, 'N', 8, 3}));

TEST(SerialClose, RestoresTheSettingsTheDeviceHadBefore) {
  PseudoTerminal pty;
  const struct termios before = pty.SlaveSettings();
  PORT* port = OpenCom2(pty.path());
  ASSERT_GE(port->status, 0);
  // Without a visible change here, the last comparison would also pass for a port that never
  // touched the settings.
  ASSERT_FALSE(SameSettings(pty.SlaveSettings(), before));
  EXPECT_EQ(port->Close(port), SERIAL_OK);
  EXPECT_TRUE(SameSettings(pty.SlaveSettings(), before));
}

TEST(SerialFlowControl, SwitchesRtsCtsBothWays) {
  PseudoTerminal pty;
  TestPort port(pty);
  ASSERT_GE(port.get()->status, 0);
  // An open port starts with RTS/CTS on, so the first 0 is already a real change; beginning with 1
  // could pass without any effect.
  for (int16_t on : {0, 1, 0}) {
    EXPECT_EQ(port.get()->UseRtsCts(port.get(), on), SERIAL_OK);
    EXPECT_EQ((pty.SlaveSettings().c_cflag & CRTSCTS) != 0, on != 0);
  }
}

TEST(SerialModemLines, ArePassedOverOnADeviceWithoutThem) {
  PseudoTerminal pty;
  TestPort port(pty);
  ASSERT_GE(port.get()->status, 0);
  EXPECT_EQ(port.get()->SetRts(port.get(), 0), SERIAL_OK);
  EXPECT_EQ(port.get()->SetDtr(port.get(), 0), SERIAL_OK);
}

// Every operation of a record that is not open refuses and touches nothing.
void ExpectRefused(PORT* port) {
  const uint8_t byte = 'x';
  EXPECT_LT(port->status, 0);
  EXPECT_EQ(ReadCharTimed(port, 0), SERIAL_PORT_NOT_OPEN);
  EXPECT_EQ(PortWrite(port, &byte, 1, 0), SERIAL_PORT_NOT_OPEN);
  EXPECT_EQ(ClearRXBuffer(port), SERIAL_PORT_NOT_OPEN);
  EXPECT_EQ(port->UseRtsCts(port, 1), SERIAL_PORT_NOT_OPEN);
  EXPECT_EQ(port->SetRts(port, 1), SERIAL_PORT_NOT_OPEN);
  EXPECT_EQ(port->SetDtr(port, 1), SERIAL_PORT_NOT_OPEN);
  EXPECT_EQ(port->Close(port), SERIAL_PORT_NOT_OPEN);
}

TEST(SerialRecord, RefusesEverythingOnceClosed) {
  PseudoTerminal pty;
  // A bare pointer instead of TestPort, because the record is used again after its close.
  PORT* port = OpenCom2(pty.path());
  ASSERT_GE(port->status, 0);
  port->Close(port);
  ExpectRefused(port);
}

TEST(SerialRecord, OfAPortNumberBeyondCom4RefusesEverything) {
  ProcessEnd child = RunChild([] {
    // Port numbers count from 0, so 4 stands for COM5, the name looked for in the message.
    ExpectRefused(PortOpenGreenleaf(4, 19200, 'N', 8, 1));
    // Failed expectations in the child do not reach the parent's test result, so they are turned
    // into an exit code.
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(child.exitCode, 0) << child.out;
  EXPECT_NE(child.err.find("COM5"), std::string::npos) << child.err;
}

TEST(SerialRecord, ASecondOpenOfAnOpenPortFailsAndLeavesTheFirstWorking) {
  PseudoTerminal pty;
  TestPort first(pty);
  ASSERT_GE(first.get()->status, 0);
  ProcessEnd child = RunChild([&] {
    PORT* second = OpenCom2(pty.path());
    // The refused open must hand back a different record, and the first one must keep its
    // non-negative status.
    if (second == first.get() || second->status >= 0 || first.get()->status < 0)
      return 1;
    if (write(pty.master(), "k", 1) != 1)
      return 2;
    // Exit codes tell the failures apart: 1 for the second open, 2 for the write to the master, 3
    // for a first port that no longer receives.
    return ReadCharTimed(first.get(), 2000) == 'k' ? 0 : 3;
  });
  EXPECT_EQ(child.exitCode, 0);
  EXPECT_NE(child.err.find("already open"), std::string::npos) << child.err;
}

}  // namespace
