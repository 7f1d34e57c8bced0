/*
 * Lays out the data of block 0, and tells beforehand whether a named file can be announced. The
 * check looks the file up, then runs the same layout into a scratch buffer that it drops, so both
 * apply the same limits. Each refusal comes before the first write to the caller's buffer.
 */
#include "ymodem_header.h"

#include <cstdio>
#include <cstring>

namespace {

// The sender counts a file's bytes in 32 bits.
constexpr int64_t LENGTH_LIMIT = INT32_MAX;

// The last separator wins: "C:\fw\A.BIN" gives "A.BIN". The result points into fileName.
const char* BaseName(const char* fileName) {
  const char* base = fileName;
  for (const char* p = fileName; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':')
      base = p + 1;
  }
  return base;
}

}  // namespace

int16_t YmodemFrameHeader(uint8_t* data, const char* fileName, const FileFacts* facts,
                          char* cause) {
  if (facts->length < 0 || facts->length > LENGTH_LIMIT) {
    SetFileCause(cause, "%lld bytes are more than the transfer can announce (at most %lld)",
                 static_cast<long long>(facts->length), static_cast<long long>(LENGTH_LIMIT));
    return -1;
  }
  const char* base = BaseName(fileName);
  const size_t nameLength = std::strlen(base);
  if (nameLength == 0) {
    // An empty name is how the end of the batch reads.
    SetFileCause(cause,
                 "the name ends in \"/\", \"\\\" or \":\", which leaves no name to announce");
    return -1;
  }
  // At most 10 digits, 22 octal digits and 3 other characters, 35 in all, so nothing is cut and
  // room cannot wrap below zero. "1000 0 0" takes 8 and leaves 118 for the name.
  char fields[YMODEM_SMALL_BLOCK];
  const int fieldsLength =
      std::snprintf(fields, sizeof fields, "%lld %llo 0", static_cast<long long>(facts->length),
                    static_cast<unsigned long long>(facts->stamp));
  // The name, its NUL, the fields and their NUL.
  const size_t room = YMODEM_SMALL_BLOCK - 2 - static_cast<size_t>(fieldsLength);
  if (nameLength > room) {
    SetFileCause(cause,
                 "its base name has %zu characters; the transfer's header holds %zu with this "
                 "length and date",
                 nameLength, room);
    return -1;
  }
  char* text = reinterpret_cast<char*>(data);
  std::memset(text, 0, YMODEM_SMALL_BLOCK);
  for (size_t i = 0; i < nameLength; ++i) {
    char c = base[i];
    text[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // The byte skipped is the name's NUL, already zero from the memset, as is the one after the
  // fields.
  std::memcpy(text + nameLength + 1, fields, static_cast<size_t>(fieldsLength));
  return 0;
}

int16_t YmodemFileSendable(const char* fileName, char* cause) {
  FileFacts facts;
  if (FileFind(fileName, &facts) == 0) {
    SetFileCause(cause, "the sender's search does not find it");
    return -1;
  }
  uint8_t data[YMODEM_SMALL_BLOCK];
  return YmodemFrameHeader(data, fileName, &facts, cause);
}
