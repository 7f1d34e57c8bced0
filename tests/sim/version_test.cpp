/*
 * Table-driven tests turn version texts into a number, a letter rank and a point number, then
 * compare the converted results. Both tables hold expected values, and each loop traces the text
 * so a failing row can be identified.
 */
#include <gtest/gtest.h>

#include "download.h"

namespace {

struct ConversionCase {
  const char* text;
  int16_t number;
  // A is 1 and Z is 26 in either case; NR gives 0, a PT straight after the number gives -1, and a
  // bare number gives -64.
  int16_t letterRank;
  int16_t pointNumber;
};

const ConversionCase kConversions[] = {
    {"3C", 3, 3, -1},          {"3C PT 1", 3, 3, 1}, {"3CPT", 3, 3, 0},
    {"  12 b pt 4", 12, 2, 4}, {"\t12b", 12, 2, -1}, {"5NR", 5, 0, -1},
    {"5 NR PT", 5, 0, 0},      {"5NRPT7", 5, 0, 7},  {"5NRX", 5, 0, -1},
    {"5PT2", 5, -1, 2},        {"5PT", 5, -1, -1},   {"7", 7, -64, -1},
    {"2.1", 2, -64, 1},        {"2.1A", 2, -64, 1},  {"V3", 0, 22, 3},
    {"", 0, -64, -1},          {"z", 0, 26, -1},     {"3C-\x01\xe9PT", 3, 3, 0},
    {"3CXPT", 3, 3, -1},       {"3C\r\n", 3, 3, -1}, {"9999Q9999", 9999, 17, 9999},
};

TEST(ConvertVersionString, ExampleTexts) {
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    // Starting from 11 exposes any field the conversion leaves unwritten, since no row expects 11.
    VersionId version = {11, 11, 11};
    EXPECT_EQ(ConvertVersionString(c.text, &version), 1);
    EXPECT_EQ(version.number, c.number);
    EXPECT_EQ(version.letterRank, c.letterRank);
    EXPECT_EQ(version.pointNumber, c.pointNumber);
  }
}

struct OrderCase {
  const char* first;
  const char* second;
  int16_t order;
};

// A version without a point outranks the same one with it: 3C beats 3C PT 1, although its
// pointNumber is -1.
const OrderCase kOrders[] = {
    {"3C", "3C PT 1", 1},    {"3CPT", "3C PT 1", -1}, {"3B", "3C", -1},  {"4", "3Z", 1},
    {"3NR", "3A", -1},       {"3PT1", "3NR", -1},     {"7", "7PT1", -1}, {"3c", "3 C", 0},
    {"3C PT 2", "3CPT2", 0}, {"3CPT2", "3CPT10", -1}, {"12", "9", 1},
};

TEST(CompareVersionStrings, OrdersBothWays) {
  for (const OrderCase& c : kOrders) {
    SCOPED_TRACE(testing::Message() << '"' << c.first << "\" with \"" << c.second << '"');
    VersionId first;
    VersionId second;
    ConvertVersionString(c.first, &first);
    ConvertVersionString(c.second, &second);
    EXPECT_EQ(CompareVersionStrings(&first, &second), c.order);
    // Swapping the arguments must exactly negate the result, so equal versions give 0 both ways.
    EXPECT_EQ(CompareVersionStrings(&second, &first), -c.order);
  }
}

}  // namespace
