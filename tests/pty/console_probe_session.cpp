/*
 * Starts the console probe on a pseudo-terminal or on pipes, with the same argument list either
 * way, and picks lines out of what it printed.
 */
#include "console_probe_session.h"

#include <sstream>

namespace {

std::vector<std::string> ProbeArgv(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {QX_CONSOLE_PROBE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

PtyProbe::PtyProbe(const std::vector<std::string>& arguments, const std::string& stdoutFile)
    : TerminalSession(ProbeArgv(arguments), Options{{}, stdoutFile}) {}

ProcessEnd RunProbeOnPipes(const std::vector<std::string>& arguments, const std::string& input) {
  Launch launch;
  launch.argv = ProbeArgv(arguments);
  launch.input = input;
  launch.newSession = true;
  return RunProcess(launch, 10);
}

std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  std::string line;
  while (std::getline(stream, line)) {
    // A terminal turns "\n" into "\r\n" on output, so the CR is dropped here and callers can
    // compare lines from a terminal and from pipes alike.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind(prefix, 0) == 0)
      lines.push_back(line);
  }
  return lines;
}
