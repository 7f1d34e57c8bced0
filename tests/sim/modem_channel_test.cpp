// The AT command channel on the simulated line.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modem.h"
#include "sim.h"
#include "test_peers.h"

namespace {

using std::string;

// Gives each test a fresh simulation with a scripted peer. The peer is a member, so it still
// exists when TearDown closes the port and the close writes its reset command. TearDown ignores
// the result of ModemClose, which is 0 where a test has already closed the port.
class ModemChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    sim::AttachPeer(&peer_);
  }
  void TearDown() override {
    ModemClose();
    sim::Reset();
  }
  // A failed ASSERT in here leaves only this helper; the calling test carries on without an open
  // port.
  void Open() { ASSERT_EQ(ModemOpen(1, 2), 1); }
  ScriptPeer peer_;
};

struct CommandCase {
  int16_t id;
  const char* argument;
  int16_t result;
  string bytes;
};

// The last two rows hold ids outside the command set: they return 0 and put nothing on the wire.
const CommandCase kCommands[] = {
    {CMD_ECHO_ON, nullptr, 1, "ATE1\r\n"},
    {CMD_ECHO_OFF, nullptr, 1, "ATE0\r\n"},
    {CMD_VERBOSE, nullptr, 1, "ATV1\r\n"},
    {CMD_NUMERIC, nullptr, 1, "ATV0\r\n"},
    {CMD_PLAIN, nullptr, 1, "AT\r\n"},
    {CMD_IDENTIFY, nullptr, 1, "ATI8\r\n"},
    {CMD_START_DOWNLOAD, "'KAPRIVON'", 1, "AT$Y='KAPRIVON'\r\n"},
    {CMD_QUERY_PASSWORD, nullptr, 1, "AT%P1?\r\n"},
    {CMD_SET_PASSWORD, "SECRET", 1, "AT%P1=SECRET\r\n"},
    {CMD_ATTENTION, nullptr, 1, "AT\r\n"},
    {CMD_PREPARE, nullptr, 1, "AT&FE0\\Q3\r\n"},
    {CMD_FACTORY_RESET, nullptr, 1, "AT&F\r\n"},
    {13, nullptr, 0, ""},
    {-1, nullptr, 0, ""},
};

TEST_F(ModemChannel, EveryCommandPutsItsLineOnTheWire) {
  for (const CommandCase& c : kCommands) {
    sim::Reset();
    Open();
    EXPECT_EQ(ModemCommand(c.id, c.argument), c.result) << c.id;
    // Compared before the close, because ModemClose sends a line of its own, which would be added
    // to these bytes.
    EXPECT_EQ(sim::HostBytes(), c.bytes) << c.id;
    ASSERT_EQ(ModemClose(), 1);
  }
}

TEST_F(ModemChannel, ALineLongerThanTheBufferIsNotSent) {
  // "AT", "%P1=", the argument and CR LF must leave room for the terminator.
  const struct {
    // With 119 characters the line takes 2 + 4 + 119 + 2 = 127 and the terminator makes 128. One
    // more character makes 129, and the command is refused whole instead of being cut.
    size_t argumentLength;
    int16_t result;
  } cases[] = {{119, 1}, {120, 0}, {300, 0}};
  for (const auto& c : cases) {
    sim::Reset();
    Open();
    string argument(c.argumentLength, 'p');
    EXPECT_EQ(ModemCommand(CMD_SET_PASSWORD, argument.c_str()), c.result) << c.argumentLength;
    EXPECT_EQ(sim::HostBytes(), c.result ? "AT%P1=" + argument + "\r\n" : "") << c.argumentLength;
    ASSERT_EQ(ModemClose(), 1);
  }
}

TEST_F(ModemChannel, NothingWorksBeforeTheOpen) {
  char buffer[80] = "untouched";
  EXPECT_EQ(ModemCommand(CMD_IDENTIFY, nullptr), 0);
  EXPECT_EQ(ModemResponse(buffer, 80), MR_NONE);
  EXPECT_EQ(ModemCheckTransfer(), MR_NONE);
  EXPECT_EQ(ModemClose(), 0);
  EXPECT_EQ(sim::HostBytes(), "");
  EXPECT_STREQ(buffer, "untouched");
  // The clock has not moved, so without an open port neither the reads nor the close wait for
  // anything.
  EXPECT_EQ(sim::NowMs(), 0);
}

struct OpenCase {
  int16_t profile;
  int16_t port;
  int16_t result;
};

TEST_F(ModemChannel, OpenTakesProfileOneOnPortsOneToFour) {
  const OpenCase cases[] = {{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {2, 2, 0},
                            {0, 2, 0}, {1, 0, 0}, {1, 5, 0}, {1, -1, 0}};
  for (const OpenCase& c : cases) {
    sim::Reset();
    EXPECT_EQ(ModemOpen(c.profile, c.port), c.result) << c.profile << "," << c.port;
    EXPECT_EQ(sim::Port().open, c.result == 1);
    EXPECT_EQ(sim::Port().rtsCts, c.result == 1);
    // The close gives the same result as the open: a refused open leaves nothing to close.
    EXPECT_EQ(ModemClose(), c.result);
  }
}

TEST_F(ModemChannel, ASecondOpenIsRefusedAndTheFirstPortStaysUsable) {
  Open();
  EXPECT_EQ(ModemOpen(1, 2), 0);
  EXPECT_EQ(ModemOpen(1, 3), 0);
  // Still one open, so both refusals came before a port was touched, for the port in use as well
  // as for another one.
  EXPECT_EQ(sim::Port().opens, 1);
  EXPECT_EQ(ModemCommand(CMD_ATTENTION, nullptr), 1);
  EXPECT_EQ(sim::HostBytes(), "AT\r\n");
}

TEST_F(ModemChannel, APortThatDoesNotAnswerLeavesTheModuleClosed) {
  sim::SetPortPresent(COM3, false);
  EXPECT_EQ(ModemOpen(1, 3), 0);
  EXPECT_EQ(ModemCommand(CMD_ATTENTION, nullptr), 0);
  EXPECT_EQ(ModemClose(), 0);
  EXPECT_EQ(sim::HostBytes(), "");
  // Port 2 opens afterwards, which shows that the failed open left no state behind that would
  // block the next one.
  Open();
}

TEST_F(ModemChannel, CloseResetsTheAdapterWaitsASecondAndDropsTheLines) {
  Open();
  EXPECT_EQ(ModemClose(), 1);
  EXPECT_EQ(sim::HostBytes(), "AT&F\r\n");
  // The reset goes out at time 0, ahead of the one-second wait, so the adapter gets that second
  // before the lines drop.
  EXPECT_EQ(sim::LineLog().front().timeUs, 0);
  EXPECT_EQ(sim::NowMs(), 1000);
  sim::PortState port = sim::Port();
  EXPECT_FALSE(port.open);
  EXPECT_EQ(port.closes, 1);
  EXPECT_FALSE(port.rts);
  EXPECT_FALSE(port.dtr);
  EXPECT_EQ(ModemClose(), 0);
  // The second close returns at once; a repeated wait would have put the clock at 2000.
  EXPECT_EQ(sim::NowMs(), 1000);
}

// CTS stays low for a minute, so the full queue cannot drain and no byte of the command fits.
// Eleven tries of 1000 ms each end at 11000 ms, and only then does the command fail.
TEST_F(ModemChannel, AFullTransmitBufferCostsElevenWritesOfASecond) {
  sim::HoldCtsLow(0, 60000);
  Open();
  const std::vector<uint8_t> fill(PORT_TRANSMIT_QUEUE, 'f');
  ASSERT_EQ(PortWrite(sim::OpenPort(), fill.data(), PORT_TRANSMIT_QUEUE, 0), PORT_TRANSMIT_QUEUE);
  EXPECT_EQ(ModemCommand(CMD_ATTENTION, nullptr), 0);
  EXPECT_EQ(sim::NowMs(), 11000);
}

TEST_F(ModemChannel, AWriteThatGoesInLateStillSucceeds) {
  sim::HoldCtsLow(0, 4500);
  Open();
  const std::vector<uint8_t> fill(PORT_TRANSMIT_QUEUE, 'f');
  ASSERT_EQ(PortWrite(sim::OpenPort(), fill.data(), PORT_TRANSMIT_QUEUE, 0), PORT_TRANSMIT_QUEUE);
  EXPECT_EQ(ModemCommand(CMD_ATTENTION, nullptr), 1);
  // The command returns at the moment CTS rises and the queue starts to drain, not at the end of
  // the one-second try in progress, which would be 5000.
  EXPECT_EQ(sim::NowMs(), 4500);
}

struct ResponseCase {
  string line;
  int16_t result;
  string copied;  // what an 80-byte buffer receives
};

// Leading tabs and line feeds are dropped, but a leading space is kept, so " OK" is text. The
// words must match in full and in upper case. A line with nothing left is MR_NONE, and the last
// row, without a CR, is classified when the read times out.
const ResponseCase kResponses[] = {
    {"OK\r", MR_OK, ""},
    {"0\r", MR_OK, ""},
    {"ERROR\r", MR_ERROR, ""},
    {"4\r", MR_ERROR, ""},
    {"READY\r", MR_READY, ""},
    {"\tOK\r", MR_OK, ""},
    {"\n\t\nERROR\r", MR_ERROR, ""},
    {"ok\r", MR_TEXT, "ok"},
    {"3\r", MR_TEXT, "3"},
    {"OK \r", MR_TEXT, "OK "},
    {" OK\r", MR_TEXT, " OK"},
    {"Ready\r", MR_TEXT, "Ready"},
    {"\nISDN PRODUCT NAME: QX-1000\r", MR_TEXT, "ISDN PRODUCT NAME: QX-1000"},
    {"\r", MR_NONE, ""},
    {"\n\t\n\r", MR_NONE, ""},
    {"OK", MR_OK, ""},
};

TEST_F(ModemChannel, AnswerLinesAreClassifiedAsTheyStand) {
  for (const ResponseCase& c : kResponses) {
    sim::Reset();
    sim::AttachPeer(&peer_);
    Open();
    peer_.Say(0, c.line);
    char buffer[80];
    // The fill shows whether the call touched the buffer: for every result but MR_TEXT it must
    // come back exactly as it was.
    std::memset(buffer, '#', sizeof buffer);
    buffer[79] = '\0';
    const string before = buffer;
    EXPECT_EQ(ModemResponse(buffer, 80), c.result) << c.line;
    EXPECT_EQ(string(buffer), c.result == MR_TEXT ? c.copied : before) << c.line;
    ASSERT_EQ(ModemClose(), 1);
  }
}

// A CR alone ends a line. The first call reads the leading CR as an empty line; the second skips
// the LF and reads OK up to its CR. The final LF stays behind for the next read to skip.
TEST_F(ModemChannel, ACrLfFramedAnswerTakesTwoCalls) {
  Open();
  peer_.Say(0, "\r\nOK\r\n");
  EXPECT_EQ(ModemResponse(nullptr, 0), MR_NONE);
  EXPECT_EQ(ModemResponse(nullptr, 0), MR_OK);
  EXPECT_EQ(sim::NowMs(), 0);
}

TEST_F(ModemChannel, SilenceEndsAReadAfterTwoAndAHalfSeconds) {
  Open();
  EXPECT_EQ(ModemResponse(nullptr, 0), MR_NONE);
  EXPECT_EQ(sim::NowMs(), 2500);
  peer_.Say(3000, "OK");
  EXPECT_EQ(ModemResponse(nullptr, 0), MR_OK);
  // The second read starts at 2500 and gets its characters at 3000, yet ends at 5000. The limit
  // therefore runs from the start of the read; counted from the last character it would end at
  // 5500.
  EXPECT_EQ(sim::NowMs(), 5000);
}

// The length includes the terminator: 10 stores nine characters and 1 stores only the terminator.
// Zero, a negative length or a null buffer stores nothing, but the line is still reported as
// MR_TEXT.
TEST_F(ModemChannel, TextIsCutToTheCallersBuffer) {
  Open();
  const struct {
    int16_t length;
    string copied;
  } cases[] = {{10, "ABCDEFGHI"}, {1, ""}, {0, "##########"}, {-3, "##########"}};
  for (const auto& c : cases) {
    peer_.Say(sim::NowMs(), "ABCDEFGHIJKLMNOPQRST\r");
    char buffer[11] = "##########";
    EXPECT_EQ(ModemResponse(buffer, c.length), MR_TEXT) << c.length;
    EXPECT_EQ(string(buffer), c.copied) << c.length;
  }
  peer_.Say(sim::NowMs(), "ABC\r");
  EXPECT_EQ(ModemResponse(nullptr, 80), MR_TEXT);
}

// The first call returns characters 0 to 78 and also consumes number 79, which is lost. The second
// call goes on at number 80 and returns the remaining five. All 85 characters differ, so the
// comparison shows exactly which one is missing.
TEST_F(ModemChannel, ALineOfMoreThanSeventyNineCharactersLosesItsEightieth) {
  Open();
  string line;
  for (int i = 0; i < 85; ++i)
    line += static_cast<char>('!' + i);
  peer_.Say(0, line + "\r");
  char buffer[80];
  EXPECT_EQ(ModemResponse(buffer, 80), MR_TEXT);
  EXPECT_EQ(string(buffer), line.substr(0, 79));
  EXPECT_EQ(ModemResponse(buffer, 80), MR_TEXT);
  EXPECT_EQ(string(buffer), line.substr(80));
}

}  // namespace
