#include "segmentation/number_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace segmentation {
namespace {

struct ReadCase {
  const char* text;
  std::int32_t value;
};

TEST(ReadInteger, FollowsTheFieldReadingRule) {
  const ReadCase cases[] = {
      {"", 0},
      {"12a", 12},
      {"-5x", 5},
      {"1.5", 1},
      {"12 ", 12},
      {"-12 ", 12},
      {"abc", 0},
      {"-", 0},
      {"+", 0},
      {"$", 0},
      {"$1F", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"0x1f", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"-$10", -16},
      {"007", 7},
      {"-007", -7},
      {"+5", 5},
      {"   42", 42},
      {"  -42", -42},
      {" +-5", 0},
      {"- 5", 0},
      {"\t5", 0},       // only the space is a blank
      {"5\t", 5},
      {"$-5", 0},
      {"0x", 0},
      {"0xG", 0},
      {"-0x1G", 1},
      {"1e3", 1},
      {"0", 0},
      {"-0", 0},
      {"2147483647", INT_MAX},
      {"-2147483647", -INT_MAX},
      // Ten digits wrap to 32 bits.
      {"2147483648", INT_MIN},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MAX},
      {"2147483649", -2147483647},
      {"4294967295", 429496729},   // 429496729 is past the cap: the 5 stops reading
      // A digit after a number above 214748364 stops reading and drops the sign.
      {"2147483650", 214748365},
      {"-2147483650", 214748365},
      {"21474836480", INT_MIN},
      {"-21474836490", -2147483647},
      {"1234567890123", 1234567890},
      {"0000000000012", 12},
      // Hexadecimal: at most eight significant digits, two's complement.
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$7FFFFFFF", INT_MAX},
      {"$80000000", INT_MIN},
      {"-$80000000", INT_MIN},
      {"$FFFFFFFFF", -1},
      {"-$FFFFFFFFF", -1},
      {"$100000000", 0x10000000},
      {"-x100000000", 0x10000000},
      {"$0000000000FF", 255},
      {"0xfFfF", 65535},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(readInteger(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

// The texts that the rule reads only in part, or not at all, against those it
// reads whole.
TEST(IsWholeNumber, OnlyWhenEveryCharacterIsRead) {
  const std::pair<const char*, bool> cases[] = {
      {"150", true},   {" 120", true},  {"-12", true},     {"+5", true},        {"$FF", true},    {"0x1f", true},
      {"007", true},   {"2147483648", true},                {"$FFFFFFFF", true}, {"", false},      {"abc", false},
      {"12a", false},  {"1.5", false},  {"12 ", false},    {"-", false},        {"$", false},     {"0x", false},
      {"\t5", false}, {"1e3", false},  {"21474836480", false},                 {"$FFFFFFFFF", false},
  };
  for (const auto& [text, whole] : cases) EXPECT_EQ(isWholeNumber(text), whole) << "text \"" << text << "\"";
}

TEST(WriteInteger, IsPlainDecimal) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {120, "120"}, {-1, "-1"}, {1000000, "1000000"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(writeInteger(value), text) << "value " << value;
    EXPECT_EQ(readInteger(writeInteger(value)), value) << "value " << value;
  }
}

}  // namespace
}  // namespace segmentation
