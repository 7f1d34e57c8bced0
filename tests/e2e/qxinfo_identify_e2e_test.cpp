// qxinfo's identification and its JSON through the real binary: the adapter
// emulator on a pseudo-terminal at line speed, real termios.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"
#include "same_settings.h"

namespace {

using Json = nlohmann::json;

class QxinfoIdentify : public EndToEndTest {
 protected:
  ProcessEnd Run(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    return RunQxinfo(args, env, 60);
  }

  // One JSON object on one line, nothing else.
  static Json OneObject(const ProcessEnd& run) {
    // The first newline must be the last character: an empty object and its newline have size 3,
    // with the newline at 2. For empty output both sides are npos, and the check on the parsed
    // value is what fails.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    Json parsed = Json::parse(run.out, nullptr, false);
    EXPECT_TRUE(parsed.is_object()) << run.out;
    return parsed;
  }

  // The lines the adapter received, from its report.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    const std::string report = AdapterReport();
    const std::string mark = "qxemu: command ";
    // Each hit gives the rest of its line. If the last line has no newline, npos minus start is
    // still a length past the end, and substr stops at the end of the report.
    for (size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at + 1)) {
      const size_t start = at + mark.size();
      commands.push_back(report.substr(start, report.find('\n', start) - start));
    }
    return commands;
  }
};

TEST_F(QxinfoIdentify, TellsTheAdapterSendingTheIdentificationAloneAndRestoresThePort) {
  StartAdapter();
  // Opened by the test and kept open over both runs, so the settings are read through one
  // descriptor before and after. O_NOCTTY keeps the device from becoming the test's controlling
  // terminal.
  const int device = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(device, 0);
  struct termios before {};
  ASSERT_EQ(tcgetattr(device, &before), 0);

  ProcessEnd text = Run({"identify", device_});
  EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
  EXPECT_EQ(text.out,
            device_ + "\n  product   QX-ISDN TA\n  revision  3C\n  state     identified\n");

  ProcessEnd json =
      Run({"identify", "--json", "--file", file_, "COM3"}, {{"QUENDRIX_COM3", device_}});
  EXPECT_EQ(json.exitCode, 0) << json.out << json.err;
  const Json told = OneObject(json);
  EXPECT_EQ(told["port"], "COM3");
  EXPECT_EQ(told["com"], 3);
  EXPECT_EQ(told["device"], device_);
  EXPECT_EQ(told["state"], "identified");
  EXPECT_EQ(told["identified"], true);
  EXPECT_EQ(told["product"], "QX-ISDN TA");
  EXPECT_EQ(told["revision"], "3C");
  EXPECT_EQ(told["file"]["version"], "3D");
  EXPECT_EQ(told["file"]["questions"], Json::array()) << "3D is newer: no question";

  struct termios after {};
  ASSERT_EQ(tcgetattr(device, &after), 0);
  EXPECT_TRUE(SameSettings(before, after));
  close(device);
  StopAdapter();
  EXPECT_EQ(Commands(), (std::vector<std::string>{"ATI8", "ATI8"}));
}

// The emulated adapter already has the file's version 3D and bears another product name, so both
// questions apply; their order in the array is checked too.
TEST_F(QxinfoIdentify, NamesTheQuestionsQuendrixWouldAsk) {
  StartAdapter({"--revision", "3D", "--product", "QX-OTHER"});
  const Json told = OneObject(Run({"identify", "--json", "--file", file_, device_}));
  EXPECT_EQ(told["file"]["questions"], (Json{"other", "same"}));
}

// The receiver's own request must be enough to tell the state: status 1, a null revision, and no
// command in the adapter's report after both runs.
TEST_F(QxinfoIdentify, AReceiverThatWaitsIsToldAndSentNothing) {
  StartAdapter({"--fault", "download-at-open"});
  ProcessEnd run = Run({"identify", "--json", device_});
  EXPECT_EQ(run.exitCode, 1);
  const Json told = OneObject(run);
  EXPECT_EQ(told["state"], "receiver-waiting");
  EXPECT_EQ(told["request"], "G");
  EXPECT_EQ(told["sends_file_at_once"], true);
  EXPECT_EQ(told["revision"], nullptr);
  ProcessEnd text = Run({"identify", device_});
  EXPECT_NE(text.out.find("running quendrix again sends the file at once"), std::string::npos)
      << text.out;
  StopAdapter();
  EXPECT_TRUE(Commands().empty());
}

TEST_F(QxinfoIdentify, ASilentLineIsToldSo) {
  StartAdapter({"--fault", "silent"});
  ProcessEnd run = Run({"identify", device_});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("silent: nothing came back"), std::string::npos) << run.out;
}

// Arguments that give no usable port, or lack a value, end with status 2 and no output. A path
// that cannot be opened is a result instead: status 1, an object with its state, and the cause on
// standard error.
TEST_F(QxinfoIdentify, APortThatIsNoPortIsAUsageError) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"identify"}, {"identify", "COM5"}, {"identify", "a", "b"}, {"identify", "--file"}}) {
    ProcessEnd run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_EQ(run.out, "");
  }
  ProcessEnd missing = Run({"identify", "--json", dir_.Path("no-such-device")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(OneObject(missing)["state"], "not-opened");
  EXPECT_NE(missing.err.find("no-such-device"), std::string::npos) << missing.err;
}

// The lines on standard error, without their labels; each must be qxinfo's.
std::vector<std::string> QxinfoCauses(const std::string& err) {
  std::vector<std::string> causes;
  const std::string label = "qxinfo: ";
  for (size_t at = 0; at < err.size();) {
    const size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    EXPECT_EQ(line.compare(0, label.size(), label), 0) << line;
    causes.push_back(line.substr(std::min(label.size(), line.size())));
    at = end == std::string::npos ? err.size() : end + 1;
  }
  return causes;
}

// A device the user names is the one the causes name, with no setting the
// user never gave; a COM port's causes name its setting. The JSON carries the
// causes that standard error tells.
TEST_F(QxinfoIdentify, APortThatDoesNotOpenIsToldAsTheUserNamedItWithItsCause) {
  const std::string missing = dir_.Path("no-such-device");
  const std::string regular = dir_.Write("plain-file", "not a port");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::string named;    // in the cause
    std::string setting;  // in the cause, or none
  };
  for (const Case& c : std::vector<Case>{
           {{"identify", "--json", missing}, {}, missing, ""},
           {{"identify", "--json", regular}, {}, regular, ""},
           {{"identify", "--json", "COM2"}, {{"QUENDRIX_COM2", missing}}, missing, "QUENDRIX_COM2"},
       }) {
    ProcessEnd run = Run(c.args, c.env);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<std::string> causes = QxinfoCauses(run.err);
    ASSERT_FALSE(causes.empty()) << run.err;
    EXPECT_NE(causes.back().find(c.named), std::string::npos) << causes.back();
    if (c.setting.empty())
      EXPECT_EQ(run.err.find("QUENDRIX_COM"), std::string::npos) << run.err;
    else
      EXPECT_NE(causes.back().find(c.setting), std::string::npos) << causes.back();
    const Json told = OneObject(run);
    EXPECT_EQ(told["state"], "not-opened");
    EXPECT_EQ(told["causes"], Json(causes));
    EXPECT_EQ(told["message"], "the port did not open: " + causes.back());
  }
  ProcessEnd text = Run({"identify", missing});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(QxinfoCauses(text.err),
            (std::vector<std::string>{missing + " does not exist; plug in the adapter's cable, "
                                                "or name its device instead (ls "
                                                "/dev/serial/by-id)"}));
}

TEST_F(QxinfoIdentify, ADeviceThatDoesNotAnswerIsToldWithItsCauseInTheJson) {
  StartAdapter({"--fault", "silent"});
  ProcessEnd run = Run({"identify", "--json", device_});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(QxinfoCauses(run.err), std::vector<std::string>{}) << run.err;
  const Json told = OneObject(run);
  EXPECT_EQ(told["device"], device_);
  EXPECT_EQ(told["state"], "silent");
  EXPECT_EQ(told["message"], "silent: nothing came back since the port was opened");
  EXPECT_EQ(told["causes"], Json::array());
}

TEST_F(QxinfoIdentify, CheckAndPortsAnswerInJsonWithTheFactsOfTheText) {
  const Json good = OneObject(Run({"check", "--json", file_}));
  EXPECT_EQ(good["file"], file_);
  EXPECT_EQ(good["product"], "QX-ISDN TA");
  EXPECT_EQ(good["version"], "3D");
  EXPECT_EQ(good["method"], "QUENDRIX YG");
  EXPECT_EQ(good["size"], contents_.size());
  EXPECT_EQ(good["accepted"], true);
  EXPECT_EQ(good["refusals"], Json::array());

  // The byte 0xff is not valid UTF-8 and must arrive as U+FFFD, the bytes EF BF BD. ESC stays in
  // the value but is written as a JSON escape, so the parsed product has it while the raw output
  // does not.
  const std::string shown = dir_.Write("SHOWN.QX", "PRODUCT: \x1b]0;\xff\r\n\x1a\r\n");
  ProcessEnd refused = Run({"check", "--json", shown});
  EXPECT_EQ(refused.exitCode, 1);
  const Json told = OneObject(refused);
  EXPECT_EQ(told["product"], "\x1b]0;\xef\xbf\xbd") << "escaped, and no UTF-8 made valid";
  EXPECT_EQ(refused.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(told["accepted"], false);
  EXPECT_FALSE(told["refusals"].empty());

  // The root given here yields no devices, yet four COM ports are still described: COM1 is left to
  // its default, COM2 is set but empty and so has no device, and COM3 names the update file, which
  // is no serial device.
  const Json ports = OneObject(Run({"ports", "--json", "--root", dir_.Path("empty")},
                                   {{"QUENDRIX_COM2", ""}, {"QUENDRIX_COM3", file_}}));
  EXPECT_EQ(ports["devices"], Json::array());
  ASSERT_EQ(ports["com_ports"].size(), 4u);
  EXPECT_EQ(ports["com_ports"][0]["origin"], "default");
  EXPECT_EQ(ports["com_ports"][1]["origin"], "empty-setting");
  EXPECT_EQ(ports["com_ports"][1]["device"], nullptr);
  EXPECT_EQ(ports["com_ports"][2]["device"], file_);
  EXPECT_EQ(ports["com_ports"][2]["holding"]["state"], "not-serial");
}

}  // namespace
