/*
 * Checks the formats that both ends of the line must agree on: the CRC, the fields of a batch
 * header, and the names of the faults. Header cases go through Data, which turns text into a full
 * NUL-filled block before ParseBatchHeader reads it.
 */
#include <gtest/gtest.h>

#include <string>

#include "batch_header.h"
#include "crc16.h"
#include "fault_names.h"

namespace {

TEST(Crc16Xmodem, CheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(model::Crc16Xmodem(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0x31C3);
}

std::vector<uint8_t> Data(const std::string& text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  data.resize(128);
  return data;
}

TEST(BatchHeader, TakesLengthAndOctalTimeFromAFullHeader) {
  // The literal is split after \0 because \070 would be read as a single octal escape. The count
  // of 42 is 7 + 34 characters and the closing NUL; without it the string would stop at the first
  // NUL.
  BatchHeader header =
      ParseBatchHeader(Data(std::string("up.bin\0"
                                        "70000 14736267611 100644 0 1 70000",
                                        42)));
  EXPECT_EQ(header.name, "up.bin");
  EXPECT_EQ(header.length, 70000);
  EXPECT_EQ(header.mtime, 014736267611);
  EXPECT_EQ(header.extra, (std::vector<std::string>{"14736267611", "100644", "0", "1", "70000"}));
}

TEST(BatchHeader, NameAloneHasNoLength) {
  BatchHeader header = ParseBatchHeader(Data("only"));
  EXPECT_EQ(header.name, "only");
  EXPECT_FALSE(header.length);
  EXPECT_FALSE(header.mtime);
}

// Found by the receiver's fuzzer: such a length overflowed the reading.
TEST(BatchHeader, NumbersBeyondSixtyFourBitsAnnounceNothing) {
  // The first row holds the largest signed 64-bit value twice, in decimal and as 21 octal sevens;
  // the second is one more in each. The third shows that an unreadable length does not cost the
  // time after it, and that a time of 0 still counts as present.
  const struct {
    const char* fields;
    bool length;
    bool mtime;
  } cases[] = {
      {"9223372036854775807 777777777777777777777", true, true},
      {"9223372036854775808 1000000000000000000000", false, false},
      {"555555555555555555555555555555 0", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    BatchHeader header = ParseBatchHeader(Data(std::string("up.bin") + '\0' + c.fields));
    EXPECT_EQ(header.length.has_value(), c.length);
    EXPECT_EQ(header.mtime.has_value(), c.mtime);
  }
}

TEST(BatchHeader, AllNulIsTheEndOfTheBatch) {
  EXPECT_TRUE(ParseBatchHeader(Data("")).name.empty());
}

TEST(FaultNames, EveryListedNameLeadsBackToItsFault) {
  std::string list = FaultNameList();
  size_t start = 0;
  // A name is visited once its newline is found, so the list must end each name with one.
  for (size_t end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string name = list.substr(start, end - start);
    std::optional<Fault> fault = FaultFromName(name);
    ASSERT_TRUE(fault) << name;
    EXPECT_EQ(FaultName(*fault), name);
  }
  EXPECT_FALSE(FaultFromName("no-such-fault"));
}

}  // namespace
