/*
 * Makes a directory for one object's lifetime and writes fixture files into it, reporting trouble
 * as test failures that do not stop the test.
 */
#include "scratch_dir.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

ScratchDir::ScratchDir() : root_(MakeScratchDir("quendrix")) {
  EXPECT_FALSE(root_.empty()) << "cannot make a scratch directory";
}

ScratchDir::~ScratchDir() {
  RemoveScratchDir(root_);
}

std::string ScratchDir::Write(const std::string& name, const std::string& bytes,
                              mode_t mode) const {
  std::string path = Path(name);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
  }
  // Set after writing because the umask limits the mode of a new file, and a read-only mode would
  // prevent the write.
  EXPECT_EQ(chmod(path.c_str(), mode), 0) << "cannot set the mode of " << path;
  return path;
}
