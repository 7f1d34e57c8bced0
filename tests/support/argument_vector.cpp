/*
 * Points into its own copy of the words, which must not be resized afterwards.
 */
#include "argument_vector.h"

#include <utility>

ArgumentVector::ArgumentVector(std::vector<std::string> words)
    : given_(words), words_(std::move(words)) {
  for (std::string& word : words_)
    pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}
