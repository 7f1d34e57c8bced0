// Words as the system hands them to a program's entry: a count, then that
// many writable strings and a null pointer after the last.
#ifndef QUENDRIX_TESTS_ARGUMENT_VECTOR_H
#define QUENDRIX_TESTS_ARGUMENT_VECTOR_H

#include <string>
#include <vector>

class ArgumentVector {
 public:
  explicit ArgumentVector(std::vector<std::string> words);
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  int Count() const { return static_cast<int>(words_.size()); }
  char** Words() { return pointers_.data(); }
  // Whether every word is still as given: an entry may write into them.
  bool Unchanged() const { return words_ == given_; }

 private:
  const std::vector<std::string> given_;
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

#endif
