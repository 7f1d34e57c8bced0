// A fresh directory for fixture files, removed with its contents afterwards.
#ifndef QUENDRIX_TESTS_SCRATCH_DIR_H
#define QUENDRIX_TESTS_SCRATCH_DIR_H

#include <string>
#include <sys/types.h>

#include "temp_path.h"

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // Writes the bytes as the file and returns its path.
  std::string Write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const;

 private:
  std::string root_;
};

#endif
