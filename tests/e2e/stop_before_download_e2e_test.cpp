// The real program stopped while the adapter leaves its identification
// unanswered, before the download-start command: by a TERM signal, and by
// an Escape typed on its terminal. Either way the adapter gets the factory
// reset alone, and the run says that nothing was sent.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e_fixture.h"
#include "terminal_session.h"

namespace {

class StopBeforeDownload : public EndToEndTest {
 protected:
  // The lines the trace shows sent after the identification.
  std::string SentAfterIdentification() const {
    const std::string trace = ReadWhole(trace_);
    const size_t identify = trace.find("> \"ATI8");
    std::string sent;
    if (identify == std::string::npos)
      return "no identification in the trace:\n" + trace;
    for (size_t at = trace.find("> \"", identify + 1); at != std::string::npos;
         at = trace.find("> \"", at + 1))
      sent += trace.substr(at + 3, trace.find('"', at + 3) - at - 3) + ";";
    return sent;
  }

  std::string trace_ = dir_.Path("trace.txt");
};

TEST_F(StopBeforeDownload, ATerminationDuringTheIdentificationEndsWithTheFactoryReset) {
  StartAdapter({"--fault", "identify-silent"});
  Launch run = Quendrix({file_});
  run.env.push_back({"QUENDRIX_TRACE", trace_});
  ChildProcess program(run);
  ASSERT_TRUE(AwaitTraceRecord(trace_, "> \"ATI8", &program))
      << ReadWhole(trace_) << program.Wait(0).err;
  program.Signal(SIGTERM);
  const ProcessEnd end = program.Wait(30);
  EXPECT_EQ(end.exitCode, 128 + SIGTERM) << end.out << end.err;
  EXPECT_NE(end.err.find("quendrix: interrupted; nothing was sent\n"), std::string::npos)
      << end.err;
  EXPECT_EQ(SentAfterIdentification(), "AT&F\\r\\n;");
}

TEST_F(StopBeforeDownload, AnEscapeTypedDuringTheIdentificationEndsWithTheFactoryReset) {
  StartAdapter({"--fault", "identify-silent"});
  const Launch launch = Quendrix({"/c2", file_});
  TerminalSession::Options options;
  options.env = launch.env;
  options.env.push_back({"QUENDRIX_TRACE", trace_});
  TerminalSession session(launch.argv, options);
  ASSERT_TRUE(session.WaitForRawMode());
  ASSERT_TRUE(AwaitTraceRecord(trace_, "> \"ATI8"));
  session.Type("\x1b");
  const ProcessEnd end = session.Finish(30);
  EXPECT_EQ(end.exitCode, 1) << end.out;
  EXPECT_NE(end.out.find("quendrix: stopped with Escape; nothing was sent"), std::string::npos)
      << end.out;
  EXPECT_EQ(end.out.find("is not responding"), std::string::npos) << end.out;
  EXPECT_EQ(SentAfterIdentification(), "AT&F\\r\\n;");
}

}  // namespace
