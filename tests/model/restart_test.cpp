/*
 * Follows the adapter past the end of a batch: it is deaf while restarting, then comes back
 * working, refusing or not at all, and may report a new software revision. DeliverBatch does the
 * whole transfer and returns the time of its last byte, from which the tests measure the restart.
 * They therefore check batchComplete first; without a complete batch there would be no restart to
 * time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "adapter_driver.h"
#include "fixtures.h"
#include "ymodem_blocks.h"
#include "ymodem_bytes.h"

namespace {

constexpr int64_t kMs = 1000;

// Delivers a whole one-file batch by 100 ms and returns the time of its last byte.
int64_t DeliverBatch(AdapterDriver& driver, const Bytes& file = Pattern(1500)) {
  std::vector<Bytes> parts = {Block(0, HeaderData("f", file.size(), 0), 128)};
  for (const Bytes& block : DataBlocks(file))
    parts.push_back(block);
  parts.push_back({YMODEM_EOT});
  parts.push_back(EndOfBatch());
  int64_t t = 0;
  for (const Bytes& part : parts)
    driver.Send(t += 10 * kMs, part);
  // Runs the adapter up to the last byte and drops the answers of the transfer, so that a test's
  // next Take starts with an empty output.
  driver.Take(t);
  return t;
}

struct RestartCase {
  const char* name;
  std::set<Fault> faults;
  std::string answer;  // to AT after the restart time
  AdapterMode mode;
};
void PrintTo(const RestartCase& c, std::ostream* os) {
  *os << c.name;
}

class Restart : public testing::TestWithParam<RestartCase> {};

TEST_P(Restart, ComesBackAsSet) {
  const RestartCase& c = GetParam();
  AdapterSettings settings;
  settings.faults = c.faults;
  settings.faults.insert(Fault::kDownloadAtOpen);
  settings.restartMs = 2000;
  AdapterDriver driver(settings);
  int64_t end = DeliverBatch(driver);
  ASSERT_TRUE(driver.adapter.batchComplete());

  // Sent 100 ms before the restart is over, this command is lost: it is not echoed, nor answered
  // later.
  driver.Send(end + 1900 * kMs, "AT\r");
  EXPECT_EQ(driver.Take(end + 1999 * kMs), "");
  EXPECT_EQ(driver.adapter.mode(), AdapterMode::kRestarting);

  // The limit itself counts as restarted: with restartMs at 2000, a command sent exactly 2000 ms
  // after the batch gets its answer.
  driver.Send(end + 2000 * kMs, "AT\r");
  EXPECT_EQ(driver.Take(end + 3000 * kMs), c.answer);
  EXPECT_EQ(driver.adapter.mode(), c.mode);
  // An ERROR counts as an answer too; just the adapter that stays down has given none.
  EXPECT_EQ(driver.adapter.answeredAfterRestart(), !c.answer.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Restart,
    testing::Values(
        RestartCase{"Accepted", {}, "AT\r\r\nOK\r\n", AdapterMode::kCommand},
        RestartCase{"Rejected", {Fault::kRejectImage}, "AT\r\r\nERROR\r\n", AdapterMode::kCommand},
        RestartCase{"StaysDown", {Fault::kStayDown}, "", AdapterMode::kDown}),
    [](const testing::TestParamInfo<RestartCase>& info) { return info.param.name; });

struct RevisionCase {
  const char* name;
  std::string header;  // the update file's, before its image
  // When set, it wins over the version found in the file, even with revisionFromFile on.
  std::optional<std::string> revisionAfter;
  bool revisionFromFile;
  std::string revision;  // reported after the restart
};
void PrintTo(const RevisionCase& c, std::ostream* os) {
  *os << c.name;
}

class RevisionAfterRestart : public testing::TestWithParam<RevisionCase> {};

TEST_P(RevisionAfterRestart, IsReportedToTheIdentification) {
  const RevisionCase& c = GetParam();
  AdapterSettings settings;
  settings.faults.insert(Fault::kDownloadAtOpen);
  settings.restartMs = 1000;
  settings.revisionAfterRestart = c.revisionAfter;
  settings.revisionFromFile = c.revisionFromFile;
  AdapterDriver driver(settings);
  // The header text travels as the first bytes of the file, so the adapter can learn the version
  // only from the data it received.
  const std::string contents = c.header + Payload(300);
  int64_t end = DeliverBatch(driver, Bytes(contents.begin(), contents.end()));
  ASSERT_TRUE(driver.adapter.batchComplete());

  driver.Send(end + 1500 * kMs, "ATI8\r");
  EXPECT_EQ(driver.Take(end + 2000 * kMs),
            "ATI8\r\r\nISDN PRODUCT NAME: QX-ISDN TA\r\nSOFTWARE REVISION: " + c.revision +
                "\r\n\r\nOK\r\n");
}

const std::string kHeader = UpdateHeader("QX-ISDN TA", "3D");

// 3C is the revision before the update. Blanks after the colon are dropped but inner ones stay, so
// "VERSION:\t 4A 1" gives "4A 1". The header ends at the 0x1A byte: a VERSION line behind it does
// not count, nor does a keyword in lower case.
INSTANTIATE_TEST_SUITE_P(
    Revisions, RevisionAfterRestart,
    testing::Values(
        RevisionCase{"UnchangedByDefault", kHeader, {}, false, "3C"},
        RevisionCase{"TheFilesVersion", kHeader, {}, true, "3D"},
        RevisionCase{"TheFilesVersionWithItsBlanks", "VERSION:\t 4A 1\n\x1a", {}, true, "4A 1"},
        RevisionCase{"TheOneItIsToldOverTheFiles", kHeader, "3E", true, "3E"},
        RevisionCase{"UnchangedWithoutAVersionLine", "METHOD: QUENDRIX YG\r\n\x1a", {}, true, "3C"},
        RevisionCase{"UnchangedByAVersionLineAfterTheHeader",
                     "METHOD: QUENDRIX YG\r\n\x1aVERSION: 9\r\n",
                     {},
                     true,
                     "3C"},
        RevisionCase{"UnchangedByALowerCaseKeyword", "version: 3D\r\n\x1a", {}, true, "3C"}),
    [](const testing::TestParamInfo<RevisionCase>& info) { return info.param.name; });

TEST(Restart, EchoIsOnAgainAfterTheRestart) {
  AdapterSettings settings;
  settings.restartMs = 1000;
  AdapterDriver driver(settings);
  driver.Send(0, "ATE0\r");
  driver.Send(10 * kMs, "AT$Y=''\r");
  driver.Take(20 * kMs);
  Bytes file = Pattern(10);
  int64_t t = 100 * kMs;
  // The loop deduces one element type from the braces, so the EOT has to be spelled as Bytes. The
  // parts go out from 110 to 140 ms.
  for (const Bytes& part : {Block(0, HeaderData("f", 10, 0), 128), DataBlocks(file)[0],
                            Bytes{YMODEM_EOT}, EndOfBatch()})
    driver.Send(t += 10 * kMs, part);
  driver.Take(t);
  driver.Send(t + 1500 * kMs, "AT\r");
  // The leading "AT\r" is the echo; ATE0 from before the download would have suppressed it.
  EXPECT_EQ(driver.Take(t + 2000 * kMs), "AT\r\r\nOK\r\n");
}

}  // namespace
