#include "parmfile.h"

#include <cstring>

#include "files.h"
#include "parse.h"

enum {
  READ_BUFFER_SIZE = 128,
  TOKEN_SIZE = 128,
  NO_HANDLE = -1,
  NUMBER_DIGITS = 5,
  CTRL_Z = 0x1A,
  UPDATE_VALUE_SIZE = 80,
};

const ParmTable ParmUpdateFileTemplate = {
    "",
    ':',
    5,
    {
        {"METHOD", PARM_TEXT, UPDATE_VALUE_SIZE, nullptr},
        {"PRODUCT", PARM_TEXT, UPDATE_VALUE_SIZE, nullptr},
        {"BOARDID", PARM_TEXT, UPDATE_VALUE_SIZE, nullptr},
        {"CPUID", PARM_TEXT, UPDATE_VALUE_SIZE, nullptr},
        {"VERSION", PARM_TEXT, UPDATE_VALUE_SIZE, nullptr},
    },
};

static int16_t cachedHandle = NO_HANDLE;
static uint8_t readBuffer[READ_BUFFER_SIZE];
static int32_t readCount = 0;
static int32_t readPosition = 0;
static char token[TOKEN_SIZE];
static char unknownKeyword[TOKEN_SIZE];

const char* ParmUnknownKeyword() {
  return unknownKeyword;
}

// The next token, or null at the end of the file. keepBlanks keeps the
// blanks and tabs after a token's first character, as text values need.
static const char* ParmFileGetToken(int16_t handle, bool keepBlanks, char delimiter) {
  if (handle != cachedHandle) {
    cachedHandle = handle;
    readCount = 0;
    readPosition = 0;
  }
  int16_t length = 0;
  for (;;) {
    if (readPosition >= readCount) {
      readCount = FileRead(handle, readBuffer, READ_BUFFER_SIZE);
      readPosition = 0;
      if (readCount <= 0) {
        // Forgetting the handle makes a later call read again. A last line without a line end
        // still counts as a token; the call after it returns null.
        cachedHandle = NO_HANDLE;
        if (length == 0)
          return nullptr;
        break;
      }
    }
    char c = static_cast<char>(readBuffer[readPosition++]);
    if (c == delimiter) {
      // "METHOD:X" therefore gives three tokens: "METHOD", ":" and "X".
      if (length == 0)
        token[length++] = c;
      else
        --readPosition;  // the delimiter is the next call's token
      break;
    }
    if (c == '\n') {
      if (length == 0)
        continue;
      break;
    }
    if (c == '\r')
      continue;
    // Without keepBlanks, blanks vanish even inside a word, so "BOARD ID" reads as "BOARDID".
    if ((c == ' ' || c == '\t') && !(keepBlanks && length > 0))
      continue;
    // Characters past the 127th are dropped but still consumed, so the next token does not start
    // inside this one.
    if (length < TOKEN_SIZE - 1)
      token[length++] = c;
  }
  token[length] = '\0';
  return token;
}

static bool ReadDelimiter(int16_t handle, char delimiter) {
  const char* found = ParmFileGetToken(handle, false, delimiter);
  return found != nullptr && found[0] == delimiter;
}

static int16_t ParmFileGetNumber(int16_t handle, uint16_t* destination, char delimiter) {
  if (!ReadDelimiter(handle, delimiter))
    return 0;
  const char* value = ParmFileGetToken(handle, false, delimiter);
  if (value == nullptr)
    return 0;
  // A NUL byte from the file can make the value read as empty.
  size_t length = std::strlen(value);
  // A final H selects base 16 and also ends the digits: "1FH" gives 31, "31" gives the same in
  // decimal.
  int16_t hexadecimal = (length > 0 && value[length - 1] == 'H') ? 1 : 0;
  return ParseDecimal(value, 0, NUMBER_DIGITS, hexadecimal, destination, nullptr, "H");
}

static int16_t ParmFileGetString(int16_t handle, char* destination, int8_t size, char delimiter) {
  if (!ReadDelimiter(handle, delimiter))
    return 0;
  const char* value = ParmFileGetToken(handle, true, delimiter);
  if (value == nullptr)
    return 0;
  // A destination without room for the terminator receives nothing.
  if (size < 1)
    return 1;
  // Longer text is cut without an error: a size of 80 keeps 79 characters.
  int16_t length = 0;
  for (; length < size - 1 && value[length] != '\0'; ++length)
    destination[length] = value[length];
  destination[length] = '\0';
  return 1;
}

static void UpperCase(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'a' && *text <= 'z')
      *text = static_cast<char>(*text - 'a' + 'A');
  }
}

// The entry number (from 1) whose keyword equals the word, or 0.
static int16_t FindEntry(const ParmTable* table, int16_t entryCount, const char* word) {
  for (int16_t index = 0; index < entryCount; ++index) {
    if (std::strcmp(table->entries[index].keyword, word) == 0)
      return static_cast<int16_t>(index + 1);
  }
  return 0;
}

static int16_t ReadHeader(int16_t handle, ParmTable* table) {
  int16_t entryCount = table->entryCount;
  if (entryCount < 0)
    entryCount = 0;
  if (entryCount > PARM_MAX_ENTRIES)
    entryCount = PARM_MAX_ENTRIES;
  UpperCase(table->sectionName);
  for (int16_t index = 0; index < entryCount; ++index)
    UpperCase(table->entries[index].keyword);

  const char delimiter = table->delimiter;
  const bool sections = table->sectionName[0] != '\0';
  if (sections) {
    const char* word;
    do {
      word = ParmFileGetToken(handle, false, delimiter);
      if (word == nullptr)
        return PARM_RESULT_READ;
    } while (std::strcmp(word, table->sectionName) != 0);
  }

  for (;;) {
    const char* word = ParmFileGetToken(handle, false, delimiter);
    if (word == nullptr || word[0] == CTRL_Z || (sections && word[0] == '['))
      return PARM_RESULT_READ;
    int16_t number = FindEntry(table, entryCount, word);
    if (number == 0) {
      std::strncpy(unknownKeyword, word, TOKEN_SIZE - 1);
      return PARM_RESULT_UNKNOWN_KEYWORD;
    }
    const ParmEntry& entry = table->entries[number - 1];
    int16_t valid =
        entry.valueType == PARM_NUMBER
            ? ParmFileGetNumber(handle, static_cast<uint16_t*>(entry.destination), delimiter)
            : ParmFileGetString(handle, static_cast<char*>(entry.destination), entry.valueSize,
                                delimiter);
    if (!valid)
      return number;
  }
}

int16_t ParmFileRetrieve(const char* path, ParmTable* table) {
  int16_t handle = FileOpenRead(path);
  if (handle < 0)
    return PARM_RESULT_CANNOT_OPEN;
  // A new file never continues from the buffer of an earlier one that
  // happened to have the same handle number.
  cachedHandle = NO_HANDLE;
  int16_t result = ReadHeader(handle, table);
  FileClose(handle);
  return result;
}
