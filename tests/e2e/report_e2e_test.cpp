// QUENDRIX_REPORT through the real binary: one JSON object for each way a run
// ends, with every member there, the exit status in it, and never the
// password.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "e2e_fixture.h"
#include "terminal_session.h"

namespace {

using Json = nlohmann::json;

constexpr char kPassword[] = "Secret-42";

// The members and the JSON types each may take.
struct Member {
  const char* name;
  std::vector<Json::value_t> types;
};

const Json::value_t kNull = Json::value_t::null;
const Json::value_t kString = Json::value_t::string;
const Json::value_t kArray = Json::value_t::array;
const Json::value_t kUnsigned = Json::value_t::number_unsigned;
const Json::value_t kInteger = Json::value_t::number_integer;
const Json::value_t kFloat = Json::value_t::number_float;

const Member kMembers[] = {
    {"quendrix_version", {kString}},
    {"status", {kUnsigned, kInteger}},
    {"status_words", {kString}},
    {"causes", {kArray}},
    {"port", {kString, kNull}},
    {"device", {kString, kNull}},
    {"file", {Json::value_t::object}},
    {"product", {kString, kNull}},
    {"revision_before", {kString, kNull}},
    {"revision_after", {kString, kNull}},
    {"questions", {kArray}},
    {"bytes_sent", {kUnsigned, kInteger}},
    {"seconds", {kFloat, kUnsigned, kInteger}},
    {"steps", {kArray}},
};

const Member kFileMembers[] = {
    {"name", {kString, kNull}},    {"size", {kUnsigned, kNull}},  {"sha256", {kString, kNull}},
    {"product", {kString, kNull}}, {"version", {kString, kNull}},
};

bool OneOf(Json::value_t type, const std::vector<Json::value_t>& types) {
  for (Json::value_t each : types) {
    if (each == type)
      return true;
  }
  return false;
}

void ExpectMembers(const Json& object, const Member* members, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ASSERT_TRUE(object.contains(members[i].name)) << members[i].name << "\n" << object.dump();
    EXPECT_TRUE(OneOf(object[members[i].name].type(), members[i].types)) << members[i].name << "\n"
                                                                         << object.dump();
  }
}

std::string Sha256Of(const std::string& path) {
  FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
  char digest[65] = "";
  if (pipe != nullptr) {
    if (std::fscanf(pipe, "%64s", digest) != 1)
      digest[0] = '\0';
    pclose(pipe);
  }
  return digest;
}

std::vector<std::string> Steps(const Json& report) {
  return report["steps"].get<std::vector<std::string>>();
}

class Report : public EndToEndTest {
 protected:
  std::string ReportPath() const { return dir_.Path("run.json"); }

  std::vector<std::pair<std::string, std::string>> Settings() const {
    return {{"QUENDRIX_REPORT", ReportPath()}, {"QUENDRIX_PASSWORD", kPassword}};
  }

  Launch WithSettings(Launch launch) const {
    for (const auto& setting : Settings())
      launch.env.push_back(setting);
    return launch;
  }

  ProcessEnd Run(const std::string& input = "") {
    Launch launch = WithSettings(Quendrix({"/c2", file_}));
    launch.input = input;
    return RunProcess(launch, 120);
  }

  std::unique_ptr<TerminalSession> OnTerminal() {
    const Launch launch = WithSettings(Quendrix({"/c2", file_}));
    return std::make_unique<TerminalSession>(launch.argv, TerminalSession::Options{launch.env, ""});
  }

  // The report, checked for what every report holds; status is the one the
  // shell saw.
  Json Checked(int status) {
    const std::string text = ReadWhole(ReportPath());
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    struct stat facts {};
    EXPECT_EQ(stat(ReportPath().c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    EXPECT_EQ(LeftOver(), "");
    const Json report = Json::parse(text, nullptr, false);
    EXPECT_TRUE(report.is_object()) << text;
    if (!report.is_object())
      return report;
    ExpectMembers(report, kMembers, std::size(kMembers));
    ExpectMembers(report["file"], kFileMembers, std::size(kFileMembers));
    EXPECT_EQ(report["status"], status) << text;
    EXPECT_EQ(report["quendrix_version"], "1.3");
    for (const Json& cause : report["causes"]) {
      EXPECT_TRUE(cause.is_string());
      EXPECT_NE(cause.get<std::string>().rfind("quendrix: ", 0), 0u) << cause;
    }
    return report;
  }

  // A temporary file of the report's that was not renamed; empty for none.
  std::string LeftOver() const {
    std::string names;
    DIR* directory = opendir(dir_.Root().c_str());
    if (directory == nullptr)
      return "no directory";
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name.rfind("run.json.", 0) == 0)
        names += name + " ";
    }
    closedir(directory);
    return names;
  }
};

TEST_F(Report, AnUpdateTellsEveryStepTheFileAndBothRevisions) {
  StartAdapter();
  const ProcessEnd run = Run();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Json report = Checked(0);
  EXPECT_EQ(report["status_words"], "update completed");
  EXPECT_EQ(report["port"], "COM2");
  EXPECT_EQ(report["device"], device_);
  EXPECT_EQ(report["file"]["name"], file_);
  EXPECT_EQ(report["file"]["size"], contents_.size());
  EXPECT_EQ(report["file"]["sha256"], Sha256Of(file_));
  EXPECT_EQ(report["file"]["product"], "QX-ISDN TA");
  EXPECT_EQ(report["file"]["version"], "3D");
  EXPECT_EQ(report["product"], "QX-ISDN TA");
  EXPECT_EQ(report["revision_before"], "3C");
  EXPECT_EQ(report["revision_after"], "3D");
  EXPECT_EQ(report["questions"], Json::array());
  EXPECT_EQ(Steps(report),
            (std::vector<std::string>{"identified", "download_mode", "transferred", "restarted"}));
  EXPECT_EQ(report["bytes_sent"], contents_.size());
  EXPECT_GT(report["seconds"].get<double>(), 1.0);
}

// Ends that a pipe for input can bring about, each with what its report tells.
struct EndCase {
  const char* name;
  std::vector<std::string> adapter;
  const char* input;
  int status;
  std::vector<std::string> steps;
  const char* cause;  // begins one of the causes
};

const EndCase kEnds[] = {
    {"Declined", {"--revision", "3D"}, "n\n", 4, {"identified"}, "declined; nothing was sent"},
    {"NotResponding", {"--fault", "silent"}, "", 1, {}, "COM2 is "},
    {"OtherRevision",
     {"--revision-after", "3E"},
     "",
     6,
     {"identified", "download_mode", "transferred", "restarted"},
     "after its restart the adapter reports"},
    {"ImageRefused",
     {"--fault", "reject-image"},
     "",
     1,
     {"identified", "download_mode", "transferred"},
     ""},
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class ReportOfAnEnd : public Report, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReportOfAnEnd, HoldsItsStatusStepsAndCauses) {
  const EndCase& c = GetParam();
  StartAdapter(c.adapter);
  const ProcessEnd run = Run(c.input);
  ASSERT_EQ(run.exitCode, c.status) << run.err;
  const Json report = Checked(c.status);
  EXPECT_EQ(Steps(report), c.steps) << report.dump();
  bool found = false;
  for (const Json& cause : report["causes"])
    found = found || cause.get<std::string>().rfind(c.cause, 0) == 0;
  EXPECT_TRUE(found) << report.dump();
  const std::string causes = WithoutProgressLines(run.err);
  EXPECT_EQ(report["causes"].size(),
            static_cast<size_t>(std::count(causes.begin(), causes.end(), '\n')))
      << run.err << report.dump();
}

INSTANTIATE_TEST_SUITE_P(Ends, ReportOfAnEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Report, ADeclineNamesTheQuestionAndWhoAnsweredIt) {
  StartAdapter({"--revision", "3D"});
  ASSERT_EQ(Run("n\n").exitCode, 4);
  const Json report = Checked(4);
  EXPECT_EQ(report["questions"],
            Json::parse(R"([{"question":"same","answer":"no","answered_by":"user"}])"));
  EXPECT_EQ(report["revision_after"], nullptr);
}

// Stopped on the terminal during the transfer: by Escape, and by SIGTERM,
// which stops it as Escape does.
TEST_F(Report, ATransferStoppedByEscapeOrTerminationEndsWithStatusFive) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "SIGTERM");
    StartAdapter();
    auto session = OnTerminal();
    session->ReadUntil("Quendrix is proceeding...", 30000);
    session->ReadUntil("%", 10000);
    if (escape)
      session->Type("\x1b");
    else
      session->Signal(SIGTERM);
    const ProcessEnd end = session->Finish(30);
    ASSERT_EQ(end.exitCode, 5) << end.out;
    const Json report = Checked(5);
    EXPECT_EQ(Steps(report), (std::vector<std::string>{"identified", "download_mode"}));
    EXPECT_LT(report["bytes_sent"].get<size_t>(), contents_.size());
    StopAdapter();
  }
}

// Ended by a signal: the report is written from the handler, with the end
// note among its causes.
TEST_F(Report, AnEndByASignalLeavesAWholeReport) {
  StartAdapter();
  auto session = OnTerminal();
  session->ReadUntil("Quendrix is proceeding...", 30000);
  session->ReadUntil("s left", 10000);  // the second block is under way
  session->Signal(SIGQUIT);
  const ProcessEnd end = session->Finish(30);
  ASSERT_EQ(end.signal, SIGQUIT);
  const Json report = Checked(128 + SIGQUIT);
  EXPECT_EQ(report["status_words"], "ended by SIGQUIT (3)");
  EXPECT_GT(report["bytes_sent"].get<size_t>(), 0u);
  ASSERT_FALSE(report["causes"].empty());
  EXPECT_EQ(report["causes"].back().get<std::string>().rfind("interrupted", 0), 0u)
      << report.dump();
  StopAdapter();
}

TEST_F(Report, ASettingErrorAndACommandLineErrorLeaveAReportToo) {
  Launch refused = WithSettings(Quendrix({"/c2", file_}));
  refused.env.push_back({"QUENDRIX_ALLOW", "newer"});
  ASSERT_EQ(RunProcess(refused).exitCode, 2);
  Json report = Checked(2);
  EXPECT_EQ(report["status_words"], "a setting is refused; nothing was opened");
  EXPECT_EQ(report["file"]["sha256"], Sha256Of(file_));
  EXPECT_EQ(report["steps"], Json::array());

  Launch usage = WithSettings(Quendrix({"/C9", file_}));
  ASSERT_EQ(RunProcess(usage).exitCode, 2);
  report = Checked(2);
  EXPECT_EQ(report["port"], nullptr);
  EXPECT_EQ(report["causes"],
            Json::parse(R"(["\"/C9\" names no port; the ports are /C1 to /C4"])"));
}

// The report's file is made as the trace's is: never through a symbolic link,
// never over the update file.
TEST_F(Report, AReportThatCannotBeMadeSafelyIsASettingError) {
  StartAdapter();
  ASSERT_EQ(symlink(dir_.Path("elsewhere").c_str(), ReportPath().c_str()), 0);
  Launch launch = WithSettings(Quendrix({"/c2", file_}));
  ProcessEnd run = RunProcess(launch);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "quendrix: QUENDRIX_REPORT: cannot create " + ReportPath() +
                         ": a symbolic link, not a regular file\n");
  struct stat facts {};
  EXPECT_NE(stat(dir_.Path("elsewhere").c_str(), &facts), 0);

  launch = Quendrix({"/c2", file_});
  launch.env.push_back({"QUENDRIX_REPORT", file_});
  run = RunProcess(launch);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "quendrix: QUENDRIX_REPORT: cannot create " + file_ + ": it is the update file\n");
  EXPECT_EQ(ReadWhole(file_), contents_);
  EXPECT_EQ(LeftOver(), "");
}

}  // namespace
