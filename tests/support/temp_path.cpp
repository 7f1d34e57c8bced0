/*
 * Builds paths in the temporary directory and lets mkstemp and mkdtemp fill in the XXXXXX of a
 * pattern, which they need at its very end.
 */
#include "temp_path.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

std::string TempPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  return ((error ? std::filesystem::path("/tmp") : base) / name).string();
}

std::string MakeTempFile(const std::string& prefix) {
  std::string pattern = TempPath(prefix + "-XXXXXX");
  const int fd = mkstemp(pattern.data());
  if (fd < 0)
    return "";
  // mkstemp has created the file as well as opened it, so the name stays taken after the close.
  close(fd);
  return pattern;
}

std::string MakeScratchDir(const std::string& prefix) {
  std::string pattern = TempPath(prefix + "-XXXXXX");
  return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void RemoveScratchDir(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
