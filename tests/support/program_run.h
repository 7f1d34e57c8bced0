// The program from its command line in the test's own process, as the system
// starts it: on whichever backend the test links the program with.
#ifndef QUENDRIX_TESTS_PROGRAM_RUN_H
#define QUENDRIX_TESTS_PROGRAM_RUN_H

#include <string>
#include <vector>

#include "argument_vector.h"
#include "program.h"

// Runs the program with these arguments after its name; its exit status.
inline int RunQuendrix(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"quendrix"};
  words.insert(words.end(), args.begin(), args.end());
  ArgumentVector argv(words);
  return QuendrixMain(argv.Count(), argv.Words());
}

#endif
