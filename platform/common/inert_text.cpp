#include "inert_text.h"

#include <cstring>
#include <initializer_list>

#include "environment.h"

namespace {

// Whether text is read as UTF-8: the locale that the environment names for
// character types (LC_ALL, else LC_CTYPE, else LANG), as setlocale would
// choose it, read without changing the program's own locale.
bool Utf8Locale() {
  for (const char* setting : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = EnvironmentValue(setting);
    if (value == nullptr || value[0] == '\0')
      continue;
    const char* codeset = std::strchr(value, '.');
    if (codeset == nullptr)
      return false;
    // "UTF-8", "utf8" and the like, up to a modifier.
    char folded[8];
    size_t length = 0;
    for (const char* c = codeset + 1; *c != '\0' && *c != '@'; ++c) {
      if (*c == '-')
        continue;
      if (length + 1 == sizeof folded)
        return false;
      folded[length++] = *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
    }
    folded[length] = '\0';
    return std::strcmp(folded, "utf8") == 0;
  }
  return false;
}

constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;
// The lead byte of U+0080 to U+00BF in UTF-8.
constexpr unsigned char kUtf8C1Lead = 0xC2;

bool IsC1(unsigned char c) {
  return c >= kC1First && c <= kC1Last;
}

}  // namespace

const char* InertText(const char* text, char* shown, size_t size) {
  if (size == 0)
    return shown;
  const bool utf8 = Utf8Locale();
  size_t out = 0;
  for (size_t in = 0; out + 1 < size && text[in] != '\0'; ++out) {
    const unsigned char c = static_cast<unsigned char>(text[in]);
    const unsigned char next = static_cast<unsigned char>(text[in + 1]);
    if (c < 0x20 || c == 0x7f || (!utf8 && IsC1(c))) {
      shown[out] = static_cast<char>(INERT_MARK);
      in += 1;
    } else if (utf8 && c == kUtf8C1Lead && IsC1(next)) {
      shown[out] = static_cast<char>(INERT_MARK);
      in += 2;
    } else {
      shown[out] = text[in];
      in += 1;
    }
  }
  shown[out] = '\0';
  return shown;
}
