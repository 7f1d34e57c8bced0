// Runs the console probe as a child, either on a new pseudo-terminal (as its
// controlling terminal, like a user's shell) or on pipes.
#ifndef QUENDRIX_TESTS_CONSOLE_PROBE_SESSION_H
#define QUENDRIX_TESTS_CONSOLE_PROBE_SESSION_H

#include <string>
#include <vector>

#include "child_process.h"
#include "terminal_session.h"

// The console probe on a new pseudo-terminal; stdoutFile: when not empty,
// its standard output goes there.
class PtyProbe : public TerminalSession {
 public:
  explicit PtyProbe(const std::vector<std::string>& arguments, const std::string& stdoutFile = "");
};

// Runs the probe with standard input a pipe that holds input and then ends.
ProcessEnd RunProbeOnPipes(const std::vector<std::string>& arguments, const std::string& input);

// The lines of output that begin with prefix, without line ends.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix);

#endif
