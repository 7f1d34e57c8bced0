/*
 * Checks when an adapter waiting for a download asks the sender to begin: with which byte, at what
 * moments, and when it stays silent. Each test runs an AdapterDriver on a clock of its own in
 * microseconds, sends bytes at chosen times and takes the output up to a later time. TimesOf
 * reduces that output to the moments of one byte, and the tests compare the total size as well, so
 * that a byte of another kind would fail them too.
 */
#include <gtest/gtest.h>

#include "adapter_driver.h"

namespace {

constexpr int64_t kMs = 1000;

std::vector<int64_t> TimesOf(const std::vector<TimedByte>& out, uint8_t byte) {
  std::vector<int64_t> times;
  for (const TimedByte& b : out)
    if (b.byte == byte)
      times.push_back(b.timeUs);
  return times;
}

struct RequestCase {
  const char* name;
  std::set<Fault> faults;
  bool plain;
  uint8_t request;
};
void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class Requests : public testing::TestWithParam<RequestCase> {};

TEST_P(Requests, AskOncePerIntervalFromTheOpen) {
  const RequestCase& c = GetParam();
  AdapterSettings settings;
  settings.faults = c.faults;
  settings.faults.insert(Fault::kDownloadAtOpen);
  settings.plainYmodem = c.plain;
  AdapterDriver driver(settings);
  // 3500 ms ends half an interval after the fourth request, so exactly those at 0, 1000, 2000 and
  // 3000 ms fit.
  std::vector<TimedByte> out = driver.TakeTimed(3500 * kMs);
  EXPECT_EQ(TimesOf(out, c.request), (std::vector<int64_t>{0, 1000 * kMs, 2000 * kMs, 3000 * kMs}));
  EXPECT_EQ(out.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Requests,
    testing::Values(RequestCase{"G", {}, false, 'G'},
                    RequestCase{"AnswersC", {Fault::kAnswersC}, false, 'C'},
                    RequestCase{"StartsWithNak", {Fault::kStartsWithNak}, false, 0x15},
                    RequestCase{"PlainYmodem", {}, true, 'C'}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

TEST(Requests, CadenceStartsWithTheReady) {
  AdapterDriver driver;
  driver.Send(0, "ATE0\r");
  driver.Send(100 * kMs, "AT$Y=''\r");
  std::vector<TimedByte> out = driver.TakeTimed(2500 * kMs);
  std::string text;
  for (const TimedByte& b : out)
    text += static_cast<char>(b.byte);
  // "READY\r\n" has 7 characters, and text holds one character for each entry of out, so the same
  // index serves both.
  size_t afterReady = text.find("READY\r\n") + 7;
  std::vector<TimedByte> requests(out.begin() + afterReady, out.end());
  int64_t readyUs = 100 * kMs + AdapterSettings().replyDelayUs;
  EXPECT_EQ(TimesOf(requests, 'G'),
            (std::vector<int64_t>{readyUs, readyUs + 1000 * kMs, readyUs + 2000 * kMs}));
  EXPECT_EQ(requests.size(), 3u);
}

TEST(Requests, DownloadModeIgnoresCommands) {
  AdapterSettings settings;
  settings.faults = {Fault::kDownloadAtOpen};
  AdapterDriver driver(settings);
  // Discards the request sent at the open; the next would come at 1000 ms, so silence up to 900 ms
  // means neither echo nor reply.
  driver.Take(0);
  driver.Send(10 * kMs, "AT&FE0\\Q3\r\n");
  EXPECT_EQ(driver.Take(900 * kMs), "");
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kDownload);
}

TEST(Requests, NeverSendsGStaysQuiet) {
  AdapterSettings settings;
  settings.faults = {Fault::kDownloadAtOpen, Fault::kNeverSendsG};
  AdapterDriver driver(settings);
  EXPECT_EQ(driver.Take(5000 * kMs), "");
  EXPECT_EQ(driver.adapter.NextTimerUs(), LinePeer::kNever);
}

}  // namespace
