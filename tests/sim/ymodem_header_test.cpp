// Block 0 at the limits of what it can announce.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ymodem_header.h"

namespace {

using std::string;

// The first six rows form pairs: one that just fits, then one that is a single character or byte
// over the same limit.
struct HeaderCase {
  string fileName;
  int64_t length;
  int64_t stamp;
  string announced;  // the name block 0 carries; empty: refused
  string cause;      // part of the refusal's cause
};

// "1 0 0" leaves 121 characters of name; "123456 5725060700 0" leaves 107.
const HeaderCase kHeaders[] = {
    {"dir/" + string(121, 'A'), 1, 0, string(121, 'a'), ""},
    {string(122, 'a'), 1, 0, "", "has 122 characters; the transfer's header holds 121"},
    {"C:\\UPD\\" + string(107, 'b'), 123456, 794059200, string(107, 'b'), ""},
    {string(108, 'b'), 123456, 794059200, "", "holds 107"},
    {"u.qx", INT32_MAX, 0, "u.qx", ""},
    {"u.qx", int64_t{INT32_MAX} + 1, 0, "", "2147483648 bytes are more than"},
    {"u.qx", -1, 0, "", "-1 bytes"},
    {"dir/", 1, 0, "", "no name to announce"},
    {"a:", 1, 0, "", "no name to announce"},
    {"x\\", 1, 0, "", "no name to announce"},
};

TEST(YmodemHeader, AnnouncesWhatFitsAndSaysWhyItRefuses) {
  for (const HeaderCase& c : kHeaders) {
    SCOPED_TRACE(c.fileName);
    // The extra byte is a guard whose 0xEE must survive. The 0xEE in the rest shows that the call
    // writes its own zero padding and does not count on a cleared buffer.
    uint8_t data[YMODEM_SMALL_BLOCK + 1];
    std::fill(std::begin(data), std::end(data), 0xEE);
    char cause[FILE_CAUSE_SIZE] = "";
    const FileFacts facts{c.length, c.stamp};
    const int16_t result = YmodemFrameHeader(data, c.fileName.c_str(), &facts, cause);
    // An accepted row has an empty cause, which find meets at position 0, so this passes whatever
    // was written; for such rows the check of cause[0] below does the work.
    EXPECT_NE(string(cause).find(c.cause), string::npos) << cause;
    EXPECT_EQ(data[YMODEM_SMALL_BLOCK], 0xEE);
    if (c.announced.empty()) {
      EXPECT_EQ(result, -1);
      continue;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cause[0], '\0');
    char fields[64];
    std::snprintf(fields, sizeof fields, "%lld %llo 0", static_cast<long long>(c.length),
                  static_cast<unsigned long long>(c.stamp));
    // The NUL is added as a char, so the string keeps it: u.qx at the limit gives "u.qx", NUL,
    // "2147483647 0 0", then zeros to the end of the block.
    string expected = c.announced + '\0' + fields;
    expected.resize(YMODEM_SMALL_BLOCK, '\0');
    EXPECT_EQ(string(reinterpret_cast<const char*>(data), YMODEM_SMALL_BLOCK), expected);
  }
}

}  // namespace
