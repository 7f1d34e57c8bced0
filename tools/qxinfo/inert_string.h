// Text from outside (a file, an adapter, a device name) as qxinfo shows it.
#ifndef QUENDRIX_QXINFO_INERT_STRING_H
#define QUENDRIX_QXINFO_INERT_STRING_H

#include <string>
#include <vector>

#include "inert_text.h"

inline std::string Inert(const std::string& text) {
  std::vector<char> shown(text.size() + 1);
  return InertText(text.c_str(), shown.data(), shown.size());
}

#endif
