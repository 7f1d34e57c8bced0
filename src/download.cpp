#include "download.h"

// The ranking looks at no more than the first four letters.
enum { RANKED_LETTERS = 4, ABSENT = -1 };

static bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

static bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static char UpperCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Reads the digit run at *text and moves behind it; the value is kept to
// 16 bits, as the version fields are.
static int16_t ReadDigitRun(const char** text) {
  uint16_t value = 0;
  for (; IsDigit(**text); ++*text)
    value = static_cast<uint16_t>(value * 10u + static_cast<uint16_t>(**text - '0'));
  return static_cast<int16_t>(value);
}

int16_t ConvertVersionString(const char* text, VersionId* version) {
  version->number = ABSENT;
  version->letterRank = ABSENT;
  version->pointNumber = ABSENT;

  while (*text == ' ' || *text == '\t')
    ++text;
  version->number = ReadDigitRun(&text);

  char letters[RANKED_LETTERS + 1] = {};
  int16_t letterCount = 0;
  for (; *text != '\0'; ++text) {
    if (IsDigit(*text)) {
      version->pointNumber = ReadDigitRun(&text);
      break;
    }
    if (IsLetter(*text) && letterCount < RANKED_LETTERS)
      letters[letterCount++] = UpperCase(*text);
  }

  bool pointAbsent = version->pointNumber == ABSENT;
  if (letters[0] == 'N' && letters[1] == 'R') {
    version->letterRank = 0;
    if (pointAbsent && letters[2] == 'P' && letters[3] == 'T')
      version->pointNumber = 0;
  } else if (letters[0] != 'P' || letters[1] != 'T') {
    // A "PT" part keeps the rank -1; an empty part ranks as its terminator,
    // 0 - 64.
    version->letterRank = static_cast<int16_t>(letters[0] - 64);
    if (pointAbsent && letters[1] == 'P' && letters[2] == 'T')
      version->pointNumber = 0;
  }
  return 1;
}

static int16_t Order(int16_t first, int16_t second) {
  if (first < second)
    return -1;
  return first > second ? 1 : 0;
}

int16_t CompareVersionStrings(const VersionId* first, const VersionId* second) {
  int16_t order = Order(first->number, second->number);
  if (order != 0)
    return order;
  order = Order(first->letterRank, second->letterRank);
  if (order != 0)
    return order;
  if (first->pointNumber == ABSENT && second->pointNumber >= 0)
    return 1;
  if (second->pointNumber == ABSENT && first->pointNumber >= 0)
    return -1;
  return Order(first->pointNumber, second->pointNumber);
}
