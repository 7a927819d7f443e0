// Texts from files and command lines inside one-line messages.
#include "foundation/message_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// `escaped` leaves quotation marks and backslashes as they are, while `quoted` has them escaped
// too.
struct Shown {
  const char* name;
  std::string text;
  std::string escaped;  // escapeControls
  std::string quoted;   // quoted, at most 8 characters
};
void PrintTo(const Shown& shown, std::ostream* out) { *out << shown.name; }

class MessageText : public testing::TestWithParam<Shown> {};

// The limit of 8 counts characters of the input, not of the escaped result: "a\nb\tc\r" has six,
// grows to nine when escaped, and is still not cut.
TEST_P(MessageText, StaysOnOneLineAndShort) {
  EXPECT_EQ(foundation::escapeControls(GetParam().text), GetParam().escaped);
  EXPECT_EQ(foundation::quoted(GetParam().text, 8), GetParam().quoted);
}

// The dots stand outside the closing mark and only after a cut. The explicit length 5 keeps the
// NUL and what follows it in the string, which would otherwise end after "a". A byte that is not
// UTF-8 passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageText,
    testing::Values(Shown{"Plain", "page.bmp", "page.bmp", "\"page.bmp\""},
                    Shown{"Empty", "", "", "\"\""},
                    Shown{"NewlineTabReturn", "a\nb\tc\r", "a\\nb\\tc\\r", "\"a\\nb\\tc\\r\""},
                    Shown{"NulAndEscapeAndDelete", std::string("a\0b\x1b\x7f", 5), "a\\x00b\\x1B\\x7F",
                          "\"a\\x00b\\x1B\\x7F\""},
                    Shown{"QuotesAndBackslashes", "s \"x\\y\"", "s \"x\\y\"", "\"s \\\"x\\\\y\\\"\""},
                    Shown{"CutAfterEightCharacters", "levl1levl1levl1", "levl1levl1levl1", "\"levl1lev\"..."},
                    Shown{"ExactlyEightIsNotCut", "12345678", "12345678", "\"12345678\""},
                    // Eight Cyrillic letters of two bytes each, then more: cut
                    // between letters, never inside one.
                    Shown{"CutBetweenUtf8Characters", "уровеньуровень", "уровеньуровень", "\"уровеньу\"..."},
                    Shown{"BytesThatAreNotUtf8Stay", "caf\xe9.bmp", "caf\xe9.bmp", "\"caf\xe9.bmp\""}),
    [](const testing::TestParamInfo<Shown>& info) { return std::string(info.param.name); });

// Uses the default limit: 60 letters, two quotation marks and three dots make 65.
TEST(MessageText, AMegabyteKeyGivesAShortMessage) {
  const std::string key(1 << 20, 'k');
  EXPECT_EQ(foundation::quoted(key).size(), 60u + 2 + 3);
}

}  // namespace
