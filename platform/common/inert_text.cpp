#include "inert_text.h"

const char* InertText(const char* text, char* shown, size_t size) {
  if (size == 0)
    return shown;
  size_t i = 0;
  for (; i + 1 < size && text[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    shown[i] = c < 0x20 || c == 0x7f ? static_cast<char>(INERT_MARK) : text[i];
  }
  shown[i] = '\0';
  return shown;
}
