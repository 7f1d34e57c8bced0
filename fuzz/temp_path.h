// Where the fuzz targets keep their scratch files: the system's directory for
// temporary files (TMPDIR, else /tmp), under a unique name from the pattern.
#ifndef QUENDRIX_FUZZ_TEMP_PATH_H
#define QUENDRIX_FUZZ_TEMP_PATH_H

#include <cstdlib>
#include <string>

inline std::string TempPattern(const char* pattern) {
  const char* directory = std::getenv("TMPDIR");
  return std::string(directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/" +
         pattern;
}

#endif
