// Runs a piece of a test as a separate program: another process that competes
// for a port, one that ends by a signal, or one without root's privileges.
#ifndef QUENDRIX_TESTS_CHILD_PROCESS_H
#define QUENDRIX_TESTS_CHILD_PROCESS_H

#include <functional>
#include <string>

struct ChildOutcome {
  int exitCode = -1;  // -1 when it ended by a signal
  int signal = 0;     // the signal that ended it, else 0
  std::string out;    // what it wrote to standard output
  std::string err;    // and to standard error
};

// The body's result is the child's exit status; the child ends with _exit so
// that nothing inherited from the test process runs twice. With asNobody the
// child first gives up root for the unprivileged user (only possible as root).
ChildOutcome RunChild(const std::function<int()>& body, bool asNobody = false);

#endif
