/*
 * Sets up two files and, on Apply, makes the name given to the program yield the other one's
 * bytes. A rename or a new link leaves the first file's data intact for a program that already has
 * it open; only the rewrite in place changes what such a program reads.
 */
#include "changing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

ChangingFile::ChangingFile(const std::string& directory, const std::string& contents,
                           const std::string& other, FileChange change)
    : change_(change),
      directory_(directory),
      target_(directory + "/UPDATE.QX"),
      other_(other),
      otherPath_(directory + "/OTHER.QX"),
      named_(target_) {
  ready_ = WriteFile(target_, contents) && WriteFile(otherPath_, other);
  if (ready_ && change == FileChange::kRelinked) {
    named_ = directory + "/CURRENT.QX";
    ready_ = symlink(target_.c_str(), named_.c_str()) == 0;
  }
}

bool ChangingFile::Apply() const {
  switch (change_) {
    case FileChange::kReplaced:
      return std::rename(otherPath_.c_str(), target_.c_str()) == 0;
    // The new link is made beside the old one and renamed over it, because symlink fails on an
    // existing name; the rename leaves no moment without CURRENT.QX.
    case FileChange::kRelinked: {
      const std::string next = directory_ + "/NEXT.QX";
      return symlink(otherPath_.c_str(), next.c_str()) == 0 &&
             std::rename(next.c_str(), named_.c_str()) == 0;
    }
    // Without O_TRUNC the file keeps its identity and, if the other contents are shorter, its old
    // tail.
    case FileChange::kRewrittenInPlace: {
      const int fd = open(target_.c_str(), O_WRONLY);
      if (fd < 0)
        return false;
      const ssize_t written = pwrite(fd, other_.data(), other_.size(), 0);
      close(fd);
      return written == static_cast<ssize_t>(other_.size());
    }
  }
  return false;
}
