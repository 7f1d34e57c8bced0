// Timed reads on a pseudo-terminal whose master plays the adapter.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "pseudo_terminal.h"
#include "same_settings.h"
#include "serial.h"
#include "serial_test_port.h"

namespace {

using Clock = std::chrono::steady_clock;

// Upper slack for a wait on a loaded machine; lower bounds are exact.
constexpr int64_t kSlackMs = 1000;

int64_t MsSince(Clock::time_point start) {
  // The cast drops fractions, so 399.9 ms counts as 399 and misses a lower bound of 400.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SerialReadTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a port that did not open.
  void SetUp() override { ASSERT_GE(port_.get()->status, 0); }

  void Send(const std::string& bytes) {
    ASSERT_EQ(write(pty_.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Waits until the bytes sent so far have reached the slave's queue.
  void AwaitArrival() {
    // Polling takes nothing out of the queue, so the port still finds the bytes afterwards.
    struct pollfd entry = {pty_.slave(), POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 2000), 1);
  }
  PORT* port() { return port_.get(); }

  PseudoTerminal pty_;
  // Declared after pty_ because members are built in order and destroyed in reverse: the port
  // opens on an existing device and closes before it goes away.
  TestPort port_{pty_};
};

TEST_F(SerialReadTest, NothingReceivedTimesOutAfterTheLimit) {
  for (int32_t limit : {0, 300}) {
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(ReadCharTimed(port(), limit), SERIAL_TIMEOUT);
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, limit);
    EXPECT_LT(elapsed, limit + kSlackMs);
  }
}

// An empty handler is needed: the default action of SIGUSR1 would end the process, and an ignored
// signal would not interrupt the wait.
void Ignore(int) {}

TEST_F(SerialReadTest, InterruptedWaitGoesOnForTheRestOfTheLimit) {
  struct sigaction action {};
  action.sa_handler = Ignore;  // no SA_RESTART: poll() sees EINTR
  struct sigaction previous;
  sigaction(SIGUSR1, &action, &previous);
  const pthread_t reader = pthread_self();
  std::thread interrupter([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Aimed at the reading thread, since a signal sent to the whole process could be delivered to
    // another one.
    pthread_kill(reader, SIGUSR1);
  });
  const Clock::time_point start = Clock::now();
  // A read that gave up at the signal would return after about 100 ms and fail the lower bound of
  // 400.
  EXPECT_EQ(ReadCharTimed(port(), 400), SERIAL_TIMEOUT);
  const int64_t elapsed = MsSince(start);
  // Join before restoring the old action, or a late signal could meet the default one and end the
  // process.
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GE(elapsed, 400);
  EXPECT_LT(elapsed, 400 + kSlackMs);
}

// A look without a limit, as the sender makes after each block, takes what
// waits as a timed read does.
TEST_F(SerialReadTest, WaitingCharacterComesAtOnce) {
  for (int32_t limit : {5000, 0}) {
    Send("A");
    // With a limit of 0 the read could otherwise look before the byte has arrived and report a
    // timeout.
    AwaitArrival();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(ReadCharTimed(port(), limit), 'A') << limit;
    EXPECT_LT(MsSince(start), kSlackMs);
  }
}

TEST_F(SerialReadTest, CharacterArrivingDuringTheWaitEndsIt) {
  std::thread adapter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Send("B");
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(ReadCharTimed(port(), 5000), 'B');
  // Only an upper bound: the adapter's 100 ms may begin before the clock is started.
  EXPECT_LT(MsSince(start), 100 + kSlackMs);
  adapter.join();
}

TEST_F(SerialReadTest, EveryByteValueArrivesUnchangedAndInOrder) {
  std::string all;
  for (int value = 0; value < 256; ++value)
    all += static_cast<char>(value);
  Send(all + all);
  // Index 300 expects 300 % 256 = 44. Byte 255 must come back as 255, not as a negative result
  // that looks like an error.
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(ReadCharTimed(port(), 2000), i % 256) << "at " << i;
}

TEST_F(SerialReadTest, ReadAfterThePeerClosedFailsAtOnceEveryTime) {
  pty_.HangUp();
  // Repeated limits show that the error persists and does not turn into a timeout on a later call.
  for (int32_t limit : {5000, 5000, 0, 0}) {
    const Clock::time_point start = Clock::now();
    const int16_t result = ReadCharTimed(port(), limit);
    EXPECT_LT(result, 0) << limit;
    EXPECT_NE(result, SERIAL_TIMEOUT) << limit;
    EXPECT_LT(MsSince(start), kSlackMs);
  }
}

TEST_F(SerialReadTest, ClearDiscardsBufferedAndQueuedCharacters) {
  Send("abc");
  AwaitArrival();
  ASSERT_EQ(ReadCharTimed(port(), 2000), 'a');  // b and c now wait inside the backend
  Send("def");
  AwaitArrival();
  EXPECT_EQ(ClearRXBuffer(port()), SERIAL_OK);
  // A survivor from either place, b or d for instance, would be returned here instead of the
  // timeout.
  EXPECT_EQ(ReadCharTimed(port(), 0), SERIAL_TIMEOUT);
  Send("g");
  EXPECT_EQ(ReadCharTimed(port(), 2000), 'g');
}

TEST_F(SerialReadTest, LinesAreReadUpToTheCarriageReturn) {
  Send("\r\nOK\r\n");
  char line[80];
  EXPECT_EQ(ReadStringTimed(port(), line, sizeof line, '\r', 2000), SERIAL_OK);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(ReadStringTimed(port(), line, sizeof line, '\r', 2000), SERIAL_OK);
  // The first read stops at the first carriage return and drops it; the line feed behind it
  // therefore opens the second line, giving three characters.
  EXPECT_STREQ(line, "\nOK");
  EXPECT_EQ(port()->count, 3);
}

}  // namespace
