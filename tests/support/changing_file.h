// An update file that changes under a running update: replaced by another
// file (a rename over its name), re-linked (its name, a symbolic link, made
// to lead to the other file), or rewritten in place with the other's bytes.
#ifndef QUENDRIX_TESTS_CHANGING_FILE_H
#define QUENDRIX_TESTS_CHANGING_FILE_H

#include <string>

enum class FileChange { kReplaced, kRelinked, kRewrittenInPlace };

class ChangingFile {
 public:
  // Writes the file and the other one into directory; for a re-link the name
  // the program is given is a link to the file. ready() tells whether it all
  // could be made.
  ChangingFile(const std::string& directory, const std::string& contents, const std::string& other,
               FileChange change);

  bool ready() const { return ready_; }
  // The name to give the program.
  const std::string& named() const { return named_; }
  // Makes the change; false when the system refused a step of it.
  bool Apply() const;

 private:
  FileChange change_;
  std::string directory_;
  std::string target_;
  std::string other_;
  std::string otherPath_;
  std::string named_;
  bool ready_ = false;
};

#endif
