// Scratch places in the system's directory for temporary files (TMPDIR, else
// /tmp), for the tests, the fuzzers and the bench alike.
#ifndef QUENDRIX_TESTS_TEMP_PATH_H
#define QUENDRIX_TESTS_TEMP_PATH_H

#include <string>

// The path of name in that directory.
std::string TempPath(const std::string& name);
// A new empty file of a unique name that starts with prefix; empty when none
// can be made.
std::string MakeTempFile(const std::string& prefix);
// A new directory of a unique name that starts with prefix; empty when none
// can be made.
std::string MakeScratchDir(const std::string& prefix);
// Removes the directory and what it holds.
void RemoveScratchDir(const std::string& dir);

#endif
