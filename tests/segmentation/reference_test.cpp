// The fast code against the oracle, which works the same steps out one pixel
// at a time, on a table of regions, levels, texts and picture kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

#include "pictures.h"
#include "segmentation/cell_edit.h"
#include "segmentation/level_analysis.h"
#include "segmentation/number_text.h"
#include "tests/oracle/rules.h"

namespace segmentation {
namespace {

using namespace segmentation::testing;

// Called on the form before any step, to give the oracle the same start, and again after each
// step, to turn the fast code's form into the type that firstDifference compares. A member left
// out here would therefore escape every comparison.
oracle::Form oracleForm(const MemoryForm& form) {
  oracle::Form copy;
  auto text = [&](Field field) { return form.fields[static_cast<std::size_t>(field)]; };
  copy.x1 = text(Field::X1);
  copy.y1 = text(Field::Y1);
  copy.x2 = text(Field::X2);
  copy.y2 = text(Field::Y2);
  copy.level1 = text(Field::Level1);
  copy.level2 = text(Field::Level2);
  copy.perMille = text(Field::PerMille);
  copy.largestCount = text(Field::LargestCount);
  copy.limit = text(Field::Limit);
  copy.grid = form.grid;
  copy.armedFlag = form.armed;
  copy.objectColour = form.object;
  copy.source = form.source;
  copy.work = form.work;
  copy.view = form.view;
  copy.sourcePane = copy.workPane = copy.viewPane = {MemoryForm::paneWidth, MemoryForm::paneHeight};
  return copy;
}

// The error message that `step` ended with, or "" when it ran to its end.
std::string failureOf(const std::function<void()>& step) {
  // Both sides must fail with the same text, or both run to their end, for a comparison to hold.
  // Exceptions not derived from std::exception pass through.
  try {
    step();
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

// Uneven illumination over noise, so cells differ and some fall below the limit.
MemoryPicture scan(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  const MemoryPicture grain = noise(width, height, seed);
  return paint(width, height, [&](std::int32_t x, std::int32_t y) {
    // Light grows to the right and downwards, staying below 160 + 60. With up to 63 of noise the
    // sum can reach 281, which the mask in the return wraps to 25, so the far corner can hold dark
    // pixels too.
    const std::int32_t light =
        static_cast<std::int32_t>((std::int64_t{x} * 160 / width) + (std::int64_t{y} * 60 / height));
    // Green and blue keep their noise; the illumination goes only into the low byte, red.
    return (grain.pixel(x, y) & 0x00FFFF00) | ((light + (grain.pixel(x, y) & 63)) & 255);
  });
}

// A work picture left from before, its colour changing pixel by pixel.
MemoryPicture stripes(std::int32_t width, std::int32_t height) {
  // Direct neighbours differ (one step right adds 31, one step down 17), so a pixel wrongly
  // overwritten or wrongly left alone is likely to show in the comparison.
  return paint(width, height, [](std::int32_t x, std::int32_t y) { return (x * 31 + y * 17) & 0x00FFFFFF; });
}

// Row and column count from 1; the grid they go into counts from 0.
struct Edit {
  int row, column;
  const char* level;
};

// Applied in this order without a reset between them, so each edit works on what the earlier ones
// left. "300" and "-1" are levels outside the range of a byte.
const std::vector<Edit> someEdits = {{1, 1, "90"}, {5, 5, "0"}, {9, 9, "200"}, {2, 9, "300"}, {9, 1, "-1"}};

using Kind = MemoryPicture::Kind;

// Coordinates, levels and per-mille are texts, as the form's fields hold them, so reading the
// numbers is part of what is compared.
struct ComparisonCase {
  const char* name;
  std::int32_t sourceWidth, sourceHeight, workWidth, workHeight;
  const char *x1, *y1, *x2, *y2, *level1, *level2, *perMille;
  std::int32_t objectColour;
  bool weakAndStrongCells;  // the case exercises the second pass
  Kind sourceKind = Kind::Bitmap, workKind = Kind::Bitmap;
  std::vector<Edit> edits = someEdits;
};

void PrintTo(const ComparisonCase& c, std::ostream* out) { *out << c.name; }

// The bitmap is built by the caller even when the kind discards it, so cases without a picture
// still give a size, such as 1 x 1.
MemoryPicture pictureOfKind(Kind kind, MemoryPicture bitmap) {
  if (kind == Kind::Empty) return {};
  if (kind == Kind::NotBitmap) return MemoryPicture::notBitmap();
  return bitmap;
}

class ReferenceComparison : public ::testing::TestWithParam<ComparisonCase> {};

// Two forms with equal contents go through analysis, cell edits and the level 2 update, one by the
// fast code and one by the oracle. They are compared after each step and carry their state into
// the next, so an early difference tends to repeat in the later messages; the first one reported
// is the one to look at.
TEST_P(ReferenceComparison, FastCodeMatchesThePlainSteps) {
  const ComparisonCase& c = GetParam();
  MemoryForm fast;
  // Derived from the sizes, so a case gets the same noise in every run: 40 * 7 + 30 = 310 for the
  // first.
  const auto seed = static_cast<std::uint32_t>(c.sourceWidth * 7 + c.workHeight);
  fast.source = pictureOfKind(c.sourceKind, scan(c.sourceWidth, c.sourceHeight, seed));
  fast.work = pictureOfKind(c.workKind, stripes(c.workWidth, c.workHeight));
  // The order must be that of Field's enumerators, because oracleForm looks the texts up by them.
  fast.fields = {c.x1, c.y1, c.x2, c.y2, c.level1, c.level2, c.perMille, "0", "0"};
  fast.object = c.objectColour;
  oracle::Form slow = oracleForm(fast);

  oracle::AnalysisValues values;
  // Each call touches only its own form, so the order in which the two arguments are evaluated
  // doesn't matter.
  EXPECT_EQ(failureOf([&] { runLevelAnalysis(fast); }), failureOf([&] { values = oracle::analyseLevels(slow); }));
  // Checked after a failure as well: what a step changed before it threw must agree too.
  EXPECT_EQ(oracle::firstDifference(slow, oracleForm(fast)), "") << "after the analysis";
  // Of the 9 x 9 cells at least one must be weak and at least one not. Otherwise a change to the
  // picture or the levels could leave the second pass untested while the case still passed.
  if (c.weakAndStrongCells) {
    int weak = 0;
    for (const auto& row : values.weak) weak += static_cast<int>(std::count(row.begin(), row.end(), true));
    EXPECT_GT(weak, 0);
    EXPECT_LT(weak, 81);
  }

  for (const Edit& e : c.edits) {
    // The edit calls receive only the position, so the new text has to be in both grids
    // beforehand.
    fast.grid[e.row - 1][e.column - 1] = e.level;
    slow.grid[e.row - 1][e.column - 1] = e.level;
    EXPECT_EQ(failureOf([&] { editCell(fast, e.row, e.column); }),
              failureOf([&] { oracle::editCell(slow, e.row, e.column); }));
    EXPECT_EQ(oracle::firstDifference(slow, oracleForm(fast)), "")
        << "after editing cell " << e.row << ", " << e.column;
  }

  // Not wrapped in failureOf: no case expects an exception here, and one from either side fails
  // the test.
  updateLevel2(fast);
  oracle::followLevel1(slow);
  EXPECT_EQ(oracle::firstDifference(slow, oracleForm(fast)), "") << "after level 1 changed";
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// Other characters are dropped and the next letter is capitalised: "x2 below x1" becomes
// "X2BelowX1". Two cases must therefore differ in more than punctuation.
std::string caseName(const ::testing::TestParamInfo<ComparisonCase>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* ch = info.param.name; *ch != '\0'; ++ch) {
    // The cast matters because isalnum and toupper are undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(*ch))) {
      wordStart = true;
      continue;
    }
    name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*ch))) : *ch;
    wordStart = false;
  }
  return name;
}

// Some texts are chosen for 32-bit wrapping: from x1 = 5 to x2 = -2147483648 the width x2 - x1 + 1
// wraps to the positive 2147483644. In the case on the number rule the texts read as 2, 1, 45, 36,
// 120, 5 and 3. A region of 43 x 31 leaves 7 columns and 4 rows over after nine equal cells each
// way, and the tiny one has just 3 pixels a side for nine cells.
INSTANTIATE_TEST_SUITE_P(
    Regions, ReferenceComparison,
    ::testing::Values(
        ComparisonCase{"picture-sized", 40, 30, 40, 30, "1", "1", "40", "30", "100", "80", "300", 0, true},
        ComparisonCase{"work differs from source", 37, 23, 41, 19, "1", "1", "36", "22", "128", "102", "300", 255,
                       true},
        ComparisonCase{"partly outside", 60, 40, 60, 40, "20", "10", "200", "100", "110", "60", "300", 0, true},
        ComparisonCase{"huge", 30, 20, 33, 18, "1", "1", "2147483647", "2147483647", "90", "10", "-100", 0, false},
        ComparisonCase{"corners below 1", 30, 30, 30, 30, "-5", "0", "29", "29", "70", "56", "300", 255, true},
        ComparisonCase{"tiny", 10, 10, 10, 10, "3", "3", "5", "5", "100", "80", "300", 0, false},
        ComparisonCase{"x2 below x1", 30, 30, 30, 30, "10", "1", "5", "30", "100", "80", "300", 0, false},
        ComparisonCase{"wrapped width", 30, 30, 30, 30, "5", "2", "-2147483648", "29", "100", "40", "300", 0, false},
        ComparisonCase{"wrapped height", 30, 30, 30, 30, "2", "3", "29", "-2147483647", "100", "40", "300", 0, false},
        ComparisonCase{"per-mille 0, odd object", 50, 30, 50, 30, "1", "1", "50", "30", "0x40", "$20", "0", 7, false},
        ComparisonCase{"negative level", 20, 20, 25, 25, "1", "1", "24", "24", "-1", "300", "300", 0, false},
        ComparisonCase{"object that never counts", 20, 20, 20, 20, "1", "1", "20", "20", "100", "50", "300", -5, false},
        ComparisonCase{"wrapping per-mille", 40, 40, 40, 40, "1", "1", "40", "40", "120", "20", "2147483647", 0, false},
        ComparisonCase{"huge, object minus 1", 30, 20, 33, 18, "1", "1", "2147483647", "2147483647", "90", "10", "300",
                       -1, false},
        ComparisonCase{"object minus 1 counts outside the work", 30, 20, 25, 18, "1", "1", "40", "30", "100", "50",
                       "300", -1, true},
        ComparisonCase{"remainder strips", 43, 31, 43, 31, "1", "1", "43", "31", "100", "50", "700", 0, true},
        ComparisonCase{"texts read by the number rule", 45, 36, 45, 36, " 2", "+1", "$2D", "36x", " 120", "-5x", "3e2",
                       0, true},
        ComparisonCase{"no picture opened", 1, 1, 1, 1, "1", "1", "400", "300", "100", "80", "300", 0, false,
                       Kind::Empty, Kind::Empty},
        ComparisonCase{"source not a bitmap", 30, 30, 30, 30, "0", "0", "30", "30", "100", "80", "300", 0, false,
                       Kind::NotBitmap},
        ComparisonCase{"work not a bitmap", 30, 30, 30, 30, "1", "1", "30", "30", "100", "80", "300", 0, false,
                       Kind::Bitmap, Kind::NotBitmap},
        ComparisonCase{"empty region, work not a bitmap", 30, 30, 30, 30, "9", "1", "3", "30", "100", "80", "300", 0,
                       false, Kind::Bitmap, Kind::NotBitmap},
        ComparisonCase{"threaded", 1100, 1000, 1100, 1000, "1", "1", "1100", "1000", "110", "88", "300", 0, true},
        ComparisonCase{"threaded, work larger", 900, 700, 1000, 800, "2", "3", "2000", "2000", "100", "60", "300", 255,
                       true},
        // Enough pixels for the first pass to write past the cache; odd
        // widths and x1 = 2 put the rows' starts at every alignment.
        ComparisonCase{"written past the cache", 2051, 2049, 2063, 2050, "2", "1", "2062", "2050", "120", "96", "300",
                       255, true},
        // The same with the source covering the region, so that each row's
        // cells go out in one sweep whose cache lines the cells' ends cut.
        ComparisonCase{"written past the cache in one sweep per row", 2101, 2003, 2101, 2003, "3", "2", "2100", "2003",
                       "120", "96", "300", 0, true},
        // Every cell but the largest weak, done again from the first pass's
        // notes, where level 2 makes the pixels outside the source object.
        ComparisonCase{"weak cells from the first pass's notes", 2051, 2049, 2063, 2050, "2", "1", "2062", "2050",
                       "120", "-1", "0", 0, true}),
    caseName);

// Every text of up to four characters from signs, prefixes, digits and
// stoppers, and long digit runs around the 32-bit limits.
TEST(NumberReaders, AgreeOnEveryTextOfTheRulesAlphabet) {
  // 'a' and 'F' are digits only after a hexadecimal prefix, while 'g' and '.' stop reading in both
  // bases. The 14 characters give 1 + 14 + 196 + 2744 + 38416 = 41371 texts.
  const std::string alphabet = " +-$xX0179aFg.";
  std::vector<std::string> texts = {""};
  // Each round extends just the texts of the previous length, those from `from` up to `to`. `to`
  // is fixed before the loop because push_back grows the vector; indices stay valid when it
  // reallocates, iterators would not.
  for (std::size_t from = 0, length = 1; length <= 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const char ch : alphabet) texts.push_back(texts[i] + ch);
    }
    from = to;
  }
  // 214748364 followed by 7 is the largest 32-bit integer, and followed by 9 it wraps. "$" with
  // 0FFFFFFF and F has eight significant digits and reads as -1, while 10000000 with one more
  // digit has nine.
  for (const char* digits : {"214748364", "214748365", "429496729", "999999999", "0FFFFFFF", "10000000", "fffffff"}) {
    for (const char* before : {"", "-", "$", "-0x", " +"}) {
      for (const char* after : {"", "0", "7", "9", "F", "00", " "})
        texts.push_back(std::string(before) + digits + after);
    }
  }
  // ASSERT ends the test at the first mismatch instead of reporting thousands; the quotes make
  // blanks in the text visible.
  for (const std::string& text : texts) ASSERT_EQ(readInteger(text), oracle::readNumber(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace segmentation
