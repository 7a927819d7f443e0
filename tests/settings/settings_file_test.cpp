/*
 * Checks the JSON form of the settings in both directions: what is formatted must parse back
 * equal, and what cannot be accepted must raise a SettingsError with one exact message. Accepted
 * inputs are mostly built by withHeader, which supplies the format and version that parseSettings
 * insists on, with gridJson filling in a grid where one is needed. Refused inputs sit in a table
 * of RefusedFile rows, each run as its own test through the RefusedSettings fixture. Just one test
 * touches the disk, in a temporary folder that it makes and removes itself.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <ostream>
#include <string>

namespace {

using settings::parseSettings;
using settings::Settings;

// The rest is pasted in straight after the version's number, so it must be empty or begin with a
// comma; the closing brace is added here. A rest of , "x2": "40" gives an object of three keys.
std::string withHeader(const std::string& rest) {
  return R"({"format": "morvask55-settings", "version": 1)" + rest + "}";
}

// The cell is JSON source, not text: "x1" with its quotes makes a grid of strings, -7 one of
// integers, {} one of objects. Other row and column counts serve the refusals of grids that are
// not 9 by 9.
std::string gridJson(const std::string& cell, int rows = 9, int columns = 9) {
  std::string grid = "[";
  for (int r = 0; r < rows; ++r) {
    // The separator goes before every row but the first, and likewise for cells, so no comma
    // trails: cell 1 with 2 rows and 2 columns gives [[1,1],[1,1]].
    grid += r ? ",[" : "[";
    for (int c = 0; c < columns; ++c) grid += (c ? "," : "") + cell;
    grid += "]";
  }
  return grid + "]";
}

TEST(SettingsFile, KeepsEveryTextAsTheWindowHoldsIt) {
  Settings original;
  // The texts are ones that a reader turning them into numbers would lose: a leading blank, a
  // dollar sign, a trailing blank, letters beyond ASCII.
  original.x1 = " 120";
  original.y1 = "$FF";
  original.x2 = "-146 ";
  // Set but empty, which must come back as such and not as a field left out.
  original.y2 = "";
  original.level1 = "уровень";
  original.level2 = "0x10";
  original.perMille = "300";
  original.viewX = "352";
  original.viewY = "-146";
  original.objectColour = 255;
  settings::GridTexts grid;
  for (int r = 0; r < 9; ++r) {
    // Every cell differs, 0 to 80, so that swapped rows and columns show; the middle column also
    // ends in a blank, as in "22 " for row 2, column 4, so that trimming shows.
    for (int c = 0; c < 9; ++c) grid[r][c] = std::to_string(r * 9 + c) + (c == 4 ? " " : "");
  }
  original.grid = grid;
  original.pictureWidth = 800;
  original.pictureHeight = 600;
  EXPECT_EQ(parseSettings(settings::formatSettings(original)), original);
  // With nothing set, the text must still carry a format and version that the parser accepts, and
  // no field may come back filled.
  EXPECT_EQ(parseSettings(settings::formatSettings(Settings{})), Settings{});
}

// The layout the window has always written: keys in order, four blanks a
// level, one value a line, UTF-8 as it stands, a line's end at the end.
TEST(SettingsFile, FormatsAsTheWindowHasAlwaysWrittenThem) {
  Settings values;
  // The tab and the quotes must leave as escapes, while the Cyrillic letters stay unescaped.
  values.x1 = " 12\t\"уровень\"";
  values.objectColour = 255;
  values.pictureWidth = 2480;
  // The keys stand in alphabetical order, with format and version sorted among the rest, and
  // fields never set leave no key behind.
  EXPECT_EQ(settings::formatSettings(values),
            "{\n"
            "    \"format\": \"morvask55-settings\",\n"
            "    \"object_colour\": 255,\n"
            "    \"picture_width\": 2480,\n"
            "    \"version\": 1,\n"
            "    \"x1\": \" 12\\t\\\"уровень\\\"\"\n"
            "}\n");
  settings::GridTexts grid;
  for (auto& row : grid) row.fill("150");
  values.grid = grid;
  EXPECT_NE(settings::formatSettings(values).find("    \"grid\": [\n        [\n            \"150\",\n            \"150\",\n"),
            std::string::npos);
}

// A file's name is the system's bytes, UTF-8 or not.
TEST(SettingsFile, ReadsAFileWhoseNameIsNoUtf8) {
  // Not const, because mkdtemp writes the folder's final name over the six X's in place.
  std::string folder = testing::TempDir() + "settings-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // The bytes FF and FE occur nowhere in valid UTF-8, so a name that passed through a Unicode
  // string on its way to the system might no longer find the file.
  const std::string name = folder + "/\xff\xfe.json";
  FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string json = withHeader(R"(, "x2": "40")");
  std::fwrite(json.data(), 1, json.size(), file);
  // Closing flushes the buffered bytes, which must be on file before the read below.
  std::fclose(file);
  EXPECT_EQ(settings::readSettingsFile(name).x2, "40");
  // The file goes first, since rmdir removes only an empty folder.
  std::remove(name.c_str());
  rmdir(folder.c_str());
}

TEST(SettingsFile, LeftOutKeysAreNotApplied) {
  const Settings parsed = parseSettings(withHeader(R"(, "level1": "150")"));
  EXPECT_EQ(parsed.level1, "150");
  EXPECT_FALSE(parsed.level2 || parsed.x1 || parsed.objectColour || parsed.grid);
}

// Nesting, escaped quotes and a key spelt again in another object are no
// duplicates.
TEST(SettingsFile, SameTextInValuesAndEscapedQuotesAreNoDuplicates) {
  const Settings parsed =
      parseSettings(withHeader(R"(, "x1": "format", "y1": "\"x1\": \"", "grid": )" + gridJson(R"("x1")")));
  // The value spells a key's name, and y1 decodes to "x1": " with its quotes, so a search for keys
  // in the raw text would see repeats here.
  EXPECT_EQ(parsed.x1, "format");
  EXPECT_EQ(parsed.y1, "\"x1\": \"");
}

TEST(SettingsFile, IntegersAreTakenAsTheirDecimalText) {
  // Both ends of the 32-bit range are taken, and 1e2 passes because its value is whole, 100; the
  // table below has 1.5 and 2147483648 refused.
  const Settings parsed = parseSettings(
      withHeader(R"(, "x1": -2147483648, "x2": 2147483647, "level1": 1e2, "grid": )" + gridJson("-7")));
  EXPECT_EQ(parsed.x1, "-2147483648");
  EXPECT_EQ(parsed.x2, "2147483647");
  EXPECT_EQ(parsed.level1, "100");
  EXPECT_EQ((*parsed.grid)[8][8], "-7");
}

struct RefusedFile {
  const char* name;
  // A std::string and not a C string, because one row holds a zero byte.
  std::string json;
  std::string message;
};
// GoogleTest finds this by argument-dependent lookup and prints the short name instead of the
// contents, one of which is over a megabyte long.
void PrintTo(const RefusedFile& file, std::ostream* out) { *out << file.name; }

class RefusedSettings : public testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedSettings, NamesTheKey) {
  try {
    parseSettings(GetParam().json);
    // Reached only when nothing was thrown. An exception of another type passes the handler by,
    // and GoogleTest reports it as a failure.
    FAIL() << "accepted";
  } catch (const settings::SettingsError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// Left open, unlike withHeader's result, so each row adds its own closing brace.
const std::string header = R"({"format": "morvask55-settings", "version": 1)";

// Byte positions count from 0, and the header fills bytes 0 to 44, so changing its length shifts
// the positions expected after it. In RawTabInAString the comma is byte 45, the value's opening
// quote 57, the 1 is 58 and the tab 59. The zero byte's row gives its length, 12, because a plain
// literal would end at that byte. Grid messages count rows and columns from 1. The names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSettings,
    testing::Values(
        RefusedFile{"NotJson", "{\"format\": ", "Settings are not valid JSON: unterminated object at byte 11"},
        RefusedFile{"NoNameSeparator", R"({"format" 1})", "Settings are not valid JSON: missing name separator at byte 10"},
        RefusedFile{"NoValueSeparator", R"({"grid": [1 2]})",
                    "Settings are not valid JSON: missing value separator at byte 12"},
        RefusedFile{"CommaBeforeBrace", R"({"x1": 1,})",
                    "Settings are not valid JSON: object is missing after a comma at byte 9"},
        RefusedFile{"UnterminatedString", R"({"x1": "15)", "Settings are not valid JSON: unterminated string at byte 10"},
        RefusedFile{"UnterminatedArray", R"({"grid": [1, )", "Settings are not valid JSON: unterminated array at byte 13"},
        RefusedFile{"IllegalLiteral", R"({"x1": tru})", "Settings are not valid JSON: illegal value at byte 10"},
        RefusedFile{"IllegalNumber", R"({"x1": -})", "Settings are not valid JSON: illegal number at byte 8"},
        RefusedFile{"BadEscape", R"({"x1": "\q"})", "Settings are not valid JSON: invalid escape sequence at byte 9"},
        RefusedFile{"GarbageAfterTheObject", R"({} [])", "Settings are not valid JSON: garbage at the end of the document at byte 3"},
        RefusedFile{"Empty", "", "Settings are not valid JSON: illegal value at byte 0"},
        RefusedFile{"NotAnObject", "[1, 2]", "Settings must be a JSON object"},
        RefusedFile{"NoFormat", R"({"version": 1})", "\"format\" must be \"morvask55-settings\""},
        RefusedFile{"OtherFormat", R"({"format": "other", "version": 1})", "\"format\" must be \"morvask55-settings\""},
        RefusedFile{"NoVersion", R"({"format": "morvask55-settings"})", "\"version\" must be 1"},
        RefusedFile{"VersionAsText", R"({"format": "morvask55-settings", "version": "1"})", "\"version\" must be 1"},
        RefusedFile{"VersionZero", R"({"format": "morvask55-settings", "version": 0})", "\"version\" must be 1"},
        RefusedFile{"NewerVersion", R"({"format": "morvask55-settings", "version": 2})",
                    "\"version\" 2 is newer than this program reads (1)"},
        RefusedFile{"FieldAsFraction", header + R"(, "x1": 1.5})", "\"x1\" must be a string or a 32-bit integer"},
        RefusedFile{"FieldBeyond32Bits", header + R"(, "level2": 2147483648})",
                    "\"level2\" must be a string or a 32-bit integer"},
        RefusedFile{"FieldAsBoolean", header + R"(, "per_mille": true})",
                    "\"per_mille\" must be a string or a 32-bit integer"},
        RefusedFile{"FieldAsNull", header + R"(, "view_y": null})", "\"view_y\" must be a string or a 32-bit integer"},
        RefusedFile{"ObjectColourOther", header + R"(, "object_colour": 128})", "\"object_colour\" must be 0 or 255"},
        RefusedFile{"ObjectColourAsText", header + R"(, "object_colour": "0"})", "\"object_colour\" must be 0 or 255"},
        RefusedFile{"GridEightRows", header + R"(, "grid": )" + gridJson("1", 8) + "}",
                    "\"grid\" must be 9 rows of 9 strings or 32-bit integers"},
        RefusedFile{"GridTenColumns", header + R"(, "grid": )" + gridJson("1", 9, 10) + "}",
                    "\"grid\" must be 9 rows of 9 strings or 32-bit integers"},
        RefusedFile{"GridNotArray", header + R"(, "grid": "150"})",
                    "\"grid\" must be 9 rows of 9 strings or 32-bit integers"},
        RefusedFile{"GridCellObject", header + R"(, "grid": )" + gridJson("{}") + "}",
                    "\"grid\" row 1, column 1 must be a string or a 32-bit integer"},
        RefusedFile{"UnknownKey", header + R"(, "levl1": "150"})", "Unknown key \"levl1\""},
        RefusedFile{"UnknownKeyOfAMegabyte", header + ", \"" + std::string(1 << 20, 'k') + "\": 1}",
                    "Unknown key \"" + std::string(60, 'k') + "\"..."},
        RefusedFile{"UnknownKeyWithANewline", header + R"(, "a\nb": 1})", "Unknown key \"a\\nb\""},
        // What Qt's reader lets through.
        RefusedFile{"RawTabInAString", header + ", \"level1\": \"1\t5\"}",
                    "Settings are not valid JSON: control character \\t inside a string at byte 59"},
        RefusedFile{"RawNewlineInAKey", header + ", \"lev\nel1\": \"15\"}",
                    "Settings are not valid JSON: control character \\n inside a string at byte 51"},
        RefusedFile{"RawNulInAString", header + std::string(", \"x1\": \"\0\"}", 12),
                    "Settings are not valid JSON: control character \\x00 inside a string at byte 54"},
        RefusedFile{"FormatTwice", R"({"format": "other", "format": "morvask55-settings", "version": 1})",
                    "Settings are not valid JSON: key \"format\" given twice, again at byte 20"},
        RefusedFile{"KeyTwiceOnceEscaped", header + R"(, "level1": "1", "level\u0031": "2"})",
                    "Settings are not valid JSON: key \"level1\" given twice, again at byte 62"},
        RefusedFile{"PictureWidthZero", header + R"(, "picture_width": 0})",
                    "\"picture_width\" must be a whole number of pixels, 1 or more"},
        RefusedFile{"PictureHeightAsText", header + R"(, "picture_height": "600"})",
                    "\"picture_height\" must be a whole number of pixels, 1 or more"}),
    [](const testing::TestParamInfo<RefusedFile>& info) { return std::string(info.param.name); });

}  // namespace
