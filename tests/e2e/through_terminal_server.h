// The adapter emulator behind a real terminal server on 127.0.0.1, in front
// of the emulator's pseudo-terminal, and the program's run through it: what
// the network end-to-end tests share.
#ifndef QUENDRIX_TESTS_E2E_THROUGH_TERMINAL_SERVER_H
#define QUENDRIX_TESTS_E2E_THROUGH_TERMINAL_SERVER_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "child_process.h"
#include "e2e_fixture.h"
#include "fixtures.h"
#include "local_ports.h"
#include "terminal_session.h"

constexpr char kSer2net[] = "/usr/sbin/ser2net";
constexpr char kPyserialServer[] = QX_E2E_HELPERS "/rfc2217_server.py";

class ThroughTerminalServer : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    ASSERT_EQ(access(kSer2net, X_OK), 0) << "the test needs ser2net (Debian package ser2net)";
    port_ = FreePort();
  }

  // ser2net in the foreground with one accepter in front of the adapter's
  // device, on port_, once it listens; layers go on top of its TCP.
  // A banner not empty is sent to every client that connects; an idle
  // timeout not 0 closes a connection that carried nothing for that long.
  void StartServer(const std::string& layers, const std::string& banner = "", int idleTimeout = 0) {
    const std::string accepter =
        (layers.empty() ? "" : layers + ",") + "tcp," + host_ + "," + std::to_string(port_);
    const std::string options =
        banner.empty() ? "" : "  options:\n    banner: \"" + banner + "\"\n";
    const std::string config = dir_.Write(
        "ser2net.yaml", "connection: &adapter\n  accepter: " + accepter +
                            "\n  timeout: " + std::to_string(idleTimeout) +
                            "\n  connector: serialdev," + device_ + ",19200n81,local\n" + options);
    StartListener({kSer2net, "-n", "-d", "-c", config}, "ser2net.out");
  }

  // A server on port_, its output in the file named, once it listens.
  void StartListener(const std::vector<std::string>& argv, const std::string& output) {
    Launch launch;
    launch.argv = argv;
    launch.outputFile = dir_.Path(output);
    launch.errorsToOutput = true;
    server_ = std::make_unique<ChildProcess>(launch);
    for (int tries = 0; tries < 500 && !Listening(port_); ++tries)
      usleep(10000);
    ASSERT_TRUE(Listening(port_)) << ReadWhole(dir_.Path(output));
  }

  std::string Address() const { return host_ + ":" + std::to_string(port_); }

  Launch Update(const std::string& url) const {
    Launch launch = Quendrix({"/c2", file_});
    launch.env = {{"QUENDRIX_COM2", url}};
    return launch;
  }

  std::unique_ptr<TerminalSession> OnATerminal(const std::string& url) const {
    const Launch launch = Update(url);
    return std::make_unique<TerminalSession>(launch.argv, TerminalSession::Options{launch.env, ""});
  }

  std::string host_ = "127.0.0.1";
  int port_ = 0;
  std::unique_ptr<ChildProcess> server_;
};

#endif
