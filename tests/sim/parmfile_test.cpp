/*
 * Checks how ParmFileRetrieve turns a file of keyword, delimiter and value lines into values
 * stored through a table. Each test writes its bytes to a scratch file, passes a table whose
 * entries point at local buffers, and then compares the result code and the buffers. The
 * destinations start with a known marker, so a value that was never stored can be told from one
 * stored empty or zero. Values are checked on failing input as well, because entries read before
 * the error keep what they received.
 */
#include <array>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "parmfile.h"
#include "scratch_dir.h"

namespace {

using std::string;

enum { VALUE_BUFFER = 80 };
const char kUnchanged[] = "~";
// Must stay above kTypical, which is built from it: strings in one source file are constructed in
// the order of their definitions.
const string kCtrlZ = "\x1a";

// The update file's table over five buffers that start as kUnchanged.
struct UpdateHeader {
  ParmTable table;
  char values[5][VALUE_BUFFER];

  // Copies the template, so a test never alters the shared one, and points the entries at this
  // object's own buffers. A copied UpdateHeader would still point at the buffers of the original.
  UpdateHeader() : table(ParmUpdateFileTemplate) {
    for (int i = 0; i < 5; ++i) {
      std::strcpy(values[i], kUnchanged);
      table.entries[i].destination = values[i];
    }
  }
};

struct HeaderCase {
  const char* what;
  string bytes;
  // 0 when the file was read without an error, even if nothing was stored. A positive number is
  // the one-based place of the entry left without a delimiter or value, such as 2 for PRODUCT. An
  // unknown keyword or a second delimiter on a line gives -1.
  int16_t result;
  std::array<string, 5> values;  // METHOD, PRODUCT, BOARDID, CPUID, VERSION
};

const string kTypical =
    "METHOD: QUENDRIX YG\r\nPRODUCT: ISDN TA\r\nBOARDID: 7\r\nCPUID: 80C188\r\nVERSION: 3C\r\n" +
    kCtrlZ + "\r\n";

// In "CR alone ends nothing" the CR is dropped, so METHOD's value runs on to the next colon as
// "APRODUCT", and that colon is a second delimiter: -1. Rows with NUL bytes give their length,
// since a plain literal would end at the first NUL. The firmware row splits its literal after \x7f
// because the E that follows would count as another hexadecimal digit.
const HeaderCase kHeaderCases[] = {
    {"empty file", "", 0, {"~", "~", "~", "~", "~"}},
    {"Ctrl-Z line first", kCtrlZ + "\r\nMETHOD: X\r\n", 0, {"~", "~", "~", "~", "~"}},
    {"Ctrl-Z after blanks", "  \t" + kCtrlZ + "\nMETHOD: X\n", 0, {"~", "~", "~", "~", "~"}},
    {"Ctrl-Z token runs to its delimiter", kCtrlZ + "METHOD: X\n", 0, {"~", "~", "~", "~", "~"}},
    {"typical header and data",
     kTypical + string("\x7f\x00\xff:\n\x1a", 6),
     0,
     {"QUENDRIX YG", "ISDN TA", "7", "80C188", "3C"}},
    {"no Ctrl-Z line", "VERSION: 3C\n", 0, {"~", "~", "~", "~", "3C"}},
    {"LF line ends", "METHOD: A\nVERSION: B\n", 0, {"A", "~", "~", "~", "B"}},
    {"no line end at the end", "METHOD: QUEN", 0, {"QUEN", "~", "~", "~", "~"}},
    {"blanks around the delimiter", "VERSION : 3C\n", 0, {"~", "~", "~", "~", "3C"}},
    {"inner and trailing blanks kept", "PRODUCT:  ISDN TA \n", 0, {"~", "ISDN TA ", "~", "~", "~"}},
    {"blanks inside a keyword", "VER SI\tON: 3C\n", 0, {"~", "~", "~", "~", "3C"}},
    {"blank lines, delimiter and value on later lines",
     "\n\r\n  \r\n\tMETHOD\n\n :\r\n\n QUENDRIX YG\n",
     0,
     {"QUENDRIX YG", "~", "~", "~", "~"}},
    {"repeated keyword", "VERSION: 1\nVERSION: 2\n", 0, {"~", "~", "~", "~", "2"}},
    {"lower-case keyword", "method: QUENDRIX YG\n", -1, {"~", "~", "~", "~", "~"}},
    {"second delimiter on a line", "PRODUCT: A:B\n", -1, {"~", "A", "~", "~", "~"}},
    {"CR alone ends nothing", "METHOD: A\rPRODUCT: B\r", -1, {"APRODUCT", "~", "~", "~", "~"}},
    {"missing delimiter", "PRODUCT\nVERSION: 3C\n", 2, {"~", "~", "~", "~", "~"}},
    {"ends after the delimiter", "METHOD: A\nVERSION:", 5, {"A", "~", "~", "~", "~"}},
    {"only blank lines after the delimiter", "VERSION:  \r\n\n \n", 5, {"~", "~", "~", "~", "~"}},
    {"ends after a keyword",
     "METHOD: QUENDRIX YG\nPRODUCT",
     2,
     {"QUENDRIX YG", "~", "~", "~", "~"}},
    {"value cut to 79",
     "PRODUCT: " + string(100, 'a') + "\nVERSION: 3C\n",
     0,
     {"~", string(79, 'a'), "~", "~", "3C"}},
    {"line of thousands of characters",
     "PRODUCT: " + string(5000, 'b') + "\nVERSION: 3C\n",
     0,
     {"~", string(79, 'b'), "~", "~", "3C"}},
    {"keyword of thousands of characters",
     string(5000, 'M') + ": x\n",
     -1,
     {"~", "~", "~", "~", "~"}},
    {"Ctrl-Z behind a value belongs to it",
     "VERSION: 3C" + kCtrlZ + "\x01\x02" + string(100, 'z') + "\nMETHOD: X\n",
     0,
     {"X", "~", "~", "~", "3C" + kCtrlZ + "\x01\x02" + string(74, 'z')}},
    {"firmware image without a header",
     string("\x7f"
            "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x3e\x00\x1a\x0a",
            16) +
         string(300, '\xc3'),
     -1,
     {"~", "~", "~", "~", "~"}},
    {"plain text file", "This is not a header.\nIt has: colons\n", -1, {"~", "~", "~", "~", "~"}},
    {"NUL bytes before a keyword", string("\0\0METHOD: X\n", 12), -1, {"~", "~", "~", "~", "~"}},
    {"NUL bytes in a value",
     string("VERSION: \0\0 3C\nMETHOD: M\n", 25),
     0,
     {"M", "~", "~", "~", ""}},
    {"file of NUL bytes", string(3000, '\0'), -1, {"~", "~", "~", "~", "~"}},
};

class ParmFileTest : public testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(ParmFileTest, HeaderFixtures) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.what);
    UpdateHeader header;
    EXPECT_EQ(ParmFileRetrieve(dir_.Write("update.qx", c.bytes).c_str(), &header.table), c.result);
    // Compared as C strings, so a value that begins with a NUL byte shows up as empty.
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(string(header.values[i]), c.values[i]) << header.table.entries[i].keyword;
  }
}

// Only regular files are read: a pipe would hold the open, a device would
// never end.
TEST_F(ParmFileTest, UnopenableFiles) {
  // Has to succeed: without the pipe, its name would be one more missing file, and -2 would prove
  // nothing about pipes.
  ASSERT_EQ(mkfifo(dir_.Path("pipe.qx").c_str(), 0644), 0);
  const string names[] = {dir_.Path("missing.qx"), dir_.Root(), dir_.Path("pipe.qx"), "/dev/zero"};
  for (const string& name : names) {
    UpdateHeader header;
    EXPECT_EQ(ParmFileRetrieve(name.c_str(), &header.table), -2) << name;
  }
}

TEST_F(ParmFileTest, EachFileIsReadFromItsOwnStart) {
  // The first header ends early, with the rest of its file still buffered;
  // the second file gets the same handle number.
  string first = dir_.Write("first.qx", "METHOD: A\n" + kCtrlZ + "\nPRODUCT: WRONG\n");
  string second = dir_.Write("second.qx", "VERSION: 3C\n");
  UpdateHeader a;
  EXPECT_EQ(ParmFileRetrieve(first.c_str(), &a.table), 0);
  UpdateHeader b;
  EXPECT_EQ(ParmFileRetrieve(second.c_str(), &b.table), 0);
  // PRODUCT: WRONG is what the first file left unread, so a buffer carried over to the second file
  // would show up here.
  EXPECT_STREQ(b.values[1], kUnchanged);
  EXPECT_STREQ(b.values[4], "3C");
}

// The call converts the section name and keywords in the table to upper case, but not the text of
// the file. "[qx]" in the table therefore finds "[QX]" and misses "[qx]". A section that is not
// found gives 0 and stores nothing.
TEST_F(ParmFileTest, SectionsAndUpperCasedNames) {
  struct SectionCase {
    const char* what;
    string bytes;
    int16_t result;
    const char* method;
  };
  const SectionCase cases[] = {
      {"named section", "METHOD: OUT\n[QX]\nMETHOD: IN\n[NEXT]\nMETHOD: AFTER\n", 0, "IN"},
      {"section missing", "METHOD: OUT\n[OTHER]\nMETHOD: IN\n", 0, kUnchanged},
      {"section in lower case in the file", "[qx]\nMETHOD: IN\n", 0, kUnchanged},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    char method[VALUE_BUFFER] = "~";
    ParmTable table = {"[qx]", ':', 1, {{"method", PARM_TEXT, VALUE_BUFFER, method}}};
    EXPECT_EQ(ParmFileRetrieve(dir_.Write("s.ini", c.bytes).c_str(), &table), c.result);
    EXPECT_STREQ(method, c.method);
    EXPECT_STREQ(table.sectionName, "[QX]");
    EXPECT_STREQ(table.entries[0].keyword, "METHOD");
  }
}

// A value that ends in H is hexadecimal, so 1FH is 31, while 12H3 is read as decimal up to the H
// and gives 12. Blanks inside are dropped: "1 2" is 12. A bad number returns its entry's place but
// still stores what was read: 65536 leaves 0 and 123456 leaves 12345. Only an empty value leaves
// the 7.
TEST_F(ParmFileTest, NumberValues) {
  struct NumberCase {
    string bytes;
    int16_t result;
    uint16_t first;
    uint16_t second;
  };
  const NumberCase cases[] = {
      {"A: 1FH\n", 0, 31, 7},    {"A: 1 2\n", 0, 12, 7}, {"A: FFFFH\nB: 65535\n", 0, 65535, 65535},
      {"B: 65536\n", 2, 7, 0},   {"A: 1fh\n", 1, 1, 7},  {"A: H\n", 1, 0, 7},
      {"A: 12H3\n", 0, 12, 7},   {"A:\n", 1, 7, 7},      {"A: 1\nB: 123456\n", 2, 1, 12345},
      {"A: 1\nA: 2\n", 0, 2, 7}, {"A: 3:\n", -1, 3, 7},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    uint16_t first = 7;
    uint16_t second = 7;
    ParmTable table = {"", ':', 2, {{"A", PARM_NUMBER, 0, &first}, {"B", PARM_NUMBER, 0, &second}}};
    EXPECT_EQ(ParmFileRetrieve(dir_.Write("n.qx", c.bytes).c_str(), &table), c.result);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

// The size counts the terminator, so 4 stores "ABC" and a NUL. Sizes of 0 and below store nothing
// and are still no error. 127, the largest an int8_t holds, stores nine bytes and must not pad the
// rest.
TEST_F(ParmFileTest, SmallDestinationsKeepTheirBounds) {
  struct SizeCase {
    int8_t valueSize;
    string stored;  // what the destination's first valueSize bytes hold
  };
  const SizeCase cases[] = {
      {4, string("ABC\0", 4)},        {1, string("\0", 1)}, {0, ""}, {-5, ""},
      {127, string("ABCDEFGH\0", 9)},
  };
  const char kCanary = '\x5a';
  std::string path = dir_.Write("small.qx", "NAME: ABCDEFGH\n");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "valueSize " << int(c.valueSize));
    char buffer[160];
    std::memset(buffer, kCanary, sizeof buffer);
    // The destination starts 16 bytes in, so that a write in front of it is noticed too. Even at
    // size 127 it ends at 143, which leaves 17 guard bytes behind it.
    ParmTable table = {"", ':', 1, {{"NAME", PARM_TEXT, c.valueSize, buffer + 16}}};
    EXPECT_EQ(ParmFileRetrieve(path.c_str(), &table), 0);
    EXPECT_EQ(string(buffer, 16), string(16, kCanary));
    EXPECT_EQ(string(buffer + 16, c.stored.size()), c.stored);
    size_t after = 16 + c.stored.size();
    EXPECT_EQ(string(buffer + after, sizeof buffer - after),
              string(sizeof buffer - after, kCanary));
  }
}

}  // namespace
