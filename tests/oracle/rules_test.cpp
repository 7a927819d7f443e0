// The oracle against the rules' own worked examples, so that a test comparing
// the program with it compares with the rules.
#include "tests/oracle/rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace oracle {
namespace {

// Table cases print as their names in the test output.
template <class Case>
requires requires(const Case& c) { c.name; }
// Lookup by namespace lets gtest find this for the case structs here. The constraint keeps it away
// from types without a name, which gtest goes on printing in its own way.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

struct NumberCase {
  const char* name;
  const char* text;
  std::int32_t value;
};

class ReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, GivesTheValueOfTheRule) {
  EXPECT_EQ(readNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// The stopping rule explains the odd-looking values: "-12 " ends at its trailing blank and so
// loses its sign, and in "+-3" the second sign is no digit, which leaves 0. "21474836470" takes
// ten digits and stops before the last one, while "-2147483649" is read whole and wraps to
// 2147483647. The smallest number is written as -2147483647 - 1 because 2147483648 doesn't fit an
// int literal.
INSTANTIATE_TEST_SUITE_P(Texts, ReadNumber,
                         ::testing::Values(NumberCase{"Empty", "", 0}, NumberCase{"LetterAfterDigits", "12a", 12},
                                           NumberCase{"SignDroppedWhenStopped", "-5x", 5},
                                           NumberCase{"Point", "1.5", 1}, NumberCase{"TrailingBlank", "12 ", 12},
                                           NumberCase{"NegativeTrailingBlank", "-12 ", 12},
                                           NumberCase{"LeadingBlanks", "  42", 42}, NumberCase{"Letters", "abc", 0},
                                           NumberCase{"LoneMinus", "-", 0}, NumberCase{"LoneDollar", "$", 0},
                                           NumberCase{"Dollar", "$1F", 31}, NumberCase{"LowerX", "x1F", 31},
                                           NumberCase{"NegativeZeroX", "-0x10", -16},
                                           NumberCase{"UpperZeroX", "0XfF", 255}, NumberCase{"Plus", "+8", 8},
                                           NumberCase{"LeadingZeros", "007", 7},
                                           NumberCase{"Largest", "2147483647", 2147483647},
                                           NumberCase{"WrapsPastLargest", "2147483648", -2147483647 - 1},
                                           NumberCase{"WrapsPastSmallest", "-2147483649", 2147483647},
                                           NumberCase{"StopsAfterTenDigits", "21474836470", 2147483647},
                                           NumberCase{"StopsAtDigitAfterLargeNumber", "4294967296", 429496729},
                                           NumberCase{"EightHexDigitsF", "$FFFFFFFF", -1},
                                           NumberCase{"NinthHexDigitStops", "$123456789", 0x12345678},
                                           NumberCase{"SecondSign", "+-3", 0}, NumberCase{"Tab", "\t5", 0}),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

struct LevelTwoCase {
  const char* name;
  const char* level1;
  const char* level2;
};

class FollowLevel1 : public ::testing::TestWithParam<LevelTwoCase> {};

TEST_P(FollowLevel1, LeavesLevel1LessAFifth) {
  Form form;
  form.level1 = GetParam().level1;
  // A value that no case expects, so the cases giving "0" can't pass on the field's default text.
  form.level2 = "77";
  followLevel1(form);
  EXPECT_EQ(form.level2, GetParam().level2);
}

// Level 1 less its whole fifth: 255 - 51 = 204, 6 - 1 = 5, and 2 stays 2 since its fifth is 0.
// Negative levels end at 0, and "$FF" shows that the result is written in decimal.
INSTANTIATE_TEST_SUITE_P(
    Levels, FollowLevel1,
    ::testing::Values(LevelTwoCase{"L255", "255", "204"}, LevelTwoCase{"L25", "25", "20"}, LevelTwoCase{"L2", "2", "2"},
                      LevelTwoCase{"L100", "100", "80"}, LevelTwoCase{"L9", "9", "8"}, LevelTwoCase{"L6", "6", "5"},
                      LevelTwoCase{"L4", "4", "4"}, LevelTwoCase{"L0", "0", "0"}, LevelTwoCase{"Negative", "-3", "0"},
                      LevelTwoCase{"Hex", "$FF", "204"}, LevelTwoCase{"Smallest", "-2147483648", "0"}),
    [](const ::testing::TestParamInfo<LevelTwoCase>& info) { return std::string(info.param.name); });

// Its three bytes differ, while a binarization with object colour 0 or 255 writes plain black or
// white, so a pixel that still holds it was not written.
constexpr Colour marker = 0x00123456;  // never written by a binarization

// Builds a bitmap by asking the function for the colour at each position, so a test can state its
// picture as a rule on x and y.
Picture paint(std::int32_t width, std::int32_t height, const std::function<Colour(std::int32_t, std::int32_t)>& at) {
  Picture picture = Picture::bitmap(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) picture.setPixel(x, y, at(x, y));
  }
  return picture;
}

TEST(Binarize, ComparesTheRedByteWithTheLevelInTheObjectColour) {
  Form form;
  // Red 0..255 along the row; green and blue against it.
  form.source = paint(256, 2, [](std::int32_t x, std::int32_t) { return x | (255 - x) << 8 | 0xFF0000; });
  // Four columns wider and one row higher than the source, to show what happens where the source
  // has no pixel. The marker fill shows which pixels were written.
  form.work = Picture::bitmap(260, 3, marker);
  binarize(form, 0, 259, 0, 0, 100);
  // Green falls as red rises and blue stays at 255, so reading another byte than red would give a
  // different row.
  for (std::int32_t x = 0; x < 256; ++x) EXPECT_EQ(form.work.pixel(x, 0), x >= 100 ? 0 : white) << x;
  for (std::int32_t x = 256; x < 260; ++x) EXPECT_EQ(form.work.pixel(x, 0), white) << "outside the source: " << x;
  EXPECT_EQ(form.work.pixel(0, 1), marker) << "outside the rectangle";

  switchObjectColour(form);
  // With level -1 even the -1 read outside the source counts as object. The object colour is now
  // 255, so white here means object, where in the row above it meant background.
  binarize(form, 0, 259, 1, 1, -1);
  for (std::int32_t x = 0; x < 260; ++x) EXPECT_EQ(form.work.pixel(x, 1), white) << "level -1: " << x;
  // Row 2 lies below the two-row source. Level 0 is the lowest that its -1 fails to reach, and the
  // background beside object colour 255 is black.
  binarize(form, 5, 5, 2, 2, 0);
  EXPECT_EQ(form.work.pixel(5, 2), 0) << "outside the source -1 is below level 0: background";
  EXPECT_EQ(form.work.pixel(4, 2), marker);
  switchObjectColour(form);
  EXPECT_EQ(form.objectColour, 0);
}

TEST(Binarize, AnEmptyRectangleTouchesNoPicture) {
  Form form;
  // A source that throws when touched makes the check sharp: both empty rectangles, one in x and
  // one in y, have to return before they look at it.
  form.source = Picture::notBitmap();
  binarize(form, 3, 2, 0, 5, 0);
  binarize(form, 0, 5, 3, 2, 0);
  // Checked before the call that throws, so it speaks for the empty rectangles alone.
  EXPECT_EQ(form.work.kind(), Picture::Kind::Empty);
  EXPECT_THROW(binarize(form, 0, 0, 0, 0, 0), NotBitmap);
}

TEST(Binarize, EmptyPicturesBecomeWhiteBitmapsOfTheirPanes) {
  Form form;
  form.sourcePane = {5, 4};
  form.workPane = {3, 6};
  // The rectangle is larger than both panes, so the sizes of the results come from the panes and
  // not from the call.
  binarize(form, 0, 9, 0, 9, 255);
  EXPECT_EQ(form.source, Picture::bitmap(5, 4));
  // White reads 255, at or above the level; rows 4 and 5 lie outside the source.
  const Picture expected = paint(3, 6, [](std::int32_t, std::int32_t y) { return y < 4 ? 0 : white; });
  // Compared through firstDifference, so that a failure names the pixel and both colours.
  EXPECT_EQ(firstDifference(expected, form.work), "");
}

// A black source with bright pixels placed cell by cell: cells of 40 x 40 from
// (1, 1), so a cell holds up to 1600 object pixels at level 128.
Form brightPixelsPerCell(const std::array<std::int32_t, 3>& firstRowCounts) {
  Form form;
  form.source = Picture::bitmap(361, 361, 0);
  for (int c = 0; c < 3; ++c) {
    // Fills a cell row by row, 40 pixels to a row: 700 pixels make 17 full rows and 20 more. A
    // count above 1600 would run down into the cell below.
    for (std::int32_t n = 0; n < firstRowCounts[c]; ++n) form.source.setPixel(1 + 40 * c + n % 40, 1 + n / 40, 255);
  }
  // Gives the work picture its size; the first pass overwrites the whole region. Column 0 and row
  // 0 stay outside it, as the corners default to 1.
  form.work = form.source;
  form.x2 = "360";
  form.y2 = "360";
  form.level1 = "128";
  // Differs from level 1 so that the grid shows which level a cell got. Black pixels are below
  // both levels, so the second pass doesn't change the picture.
  form.level2 = "9";
  return form;
}

struct LimitCase {
  const char* name;
  const char* perMille;
  std::int32_t largest, limit;
};

class Limit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limit, FollowsFromTheLargestCountAndPerMille) {
  const LimitCase& c = GetParam();
  // Cells on both sides of the limit, where it lies within the counts.
  const bool within = c.limit >= 1 && c.limit <= c.largest;
  Form form = brightPixelsPerCell({c.largest, within ? c.limit : 0, within ? c.limit - 1 : 0});
  form.perMille = c.perMille;
  const AnalysisValues values = analyseLevels(form);
  EXPECT_EQ(values.largest, c.largest);
  EXPECT_EQ(values.limit, c.limit);
  EXPECT_EQ(form.largestCount, writeNumber(c.largest));
  EXPECT_EQ(form.limit, writeNumber(c.limit));
  if (within) {
    EXPECT_EQ(form.grid[0][1], "128") << "a count equal to the limit is not weak";
    EXPECT_EQ(form.grid[0][2], "9") << "one below it is";
  }
}

// For 7 pixels, 1500 per mille takes off 10 and gives -3, while -1000 adds 7 and gives 14. In the
// last case 2147483647 * 7 wraps to 2147483641, and a thousandth of that is 2147483.
INSTANTIATE_TEST_SUITE_P(Counts, Limit,
                         ::testing::Values(LimitCase{"Default1000", "300", 1000, 700},
                                           LimitCase{"Default7", "300", 7, 5}, LimitCase{"PerMille0", "0", 7, 7},
                                           LimitCase{"PerMille1000", "1000", 7, 0},
                                           LimitCase{"Above1000", "1500", 7, -3}, LimitCase{"Negative", "-1000", 7, 14},
                                           LimitCase{"ProductWraps", "2147483647", 7, 7 - 2147483}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(AnalyseLevels, CorrectsCornersBelowOneAndFramesOnlyTheView) {
  Form form;
  form.source = Picture::bitmap(101, 51, 0);  // black: nothing reaches level 1, all counts 0
  form.work = Picture::bitmap(101, 51, marker);
  form.x1 = "-5";
  form.y1 = "0";
  form.x2 = "100";
  form.y2 = "50";
  form.level1 = "300";
  form.level2 = "0";
  // Would double any largest count above 0, so the limit of 0 below really comes from the counts.
  form.perMille = "-1000";
  const AnalysisValues values = analyseLevels(form);
  EXPECT_EQ(form.x1, "1");
  EXPECT_EQ(form.y1, "1");
  EXPECT_EQ(values.limit, 0) << "all counts 0: limit 0 whatever the per-mille";
  EXPECT_EQ(form.grid[8][8], "300") << "no cell below limit 0";
  // Cells are 11 x 5 from (1, 1), so the last one ends at (99, 45). (100, 50) lies in both strips
  // and is reached because the first pass covers the whole region at once.
  EXPECT_EQ(form.work.pixel(100, 50), white) << "the first pass reaches (x2, y2)";
  EXPECT_EQ(form.work.pixel(0, 0), marker) << "column 0 and row 0 are never touched";
  // The frame runs from (1, 1) to (99, 49), since its right and bottom edges exclude x2 and y2.
  EXPECT_EQ(form.view.pixel(1, 1), 0x0000FF);
  EXPECT_EQ(form.view.pixel(99, 49), 0x0000FF);
  EXPECT_EQ(form.view.pixel(100, 49), white) << "the frame's right edge is x2 - 1";
  EXPECT_EQ(form.work.pixel(1, 1), white) << "the work picture has no frame";
  EXPECT_EQ(form.armedFlag, 1);
}

TEST(AnalyseLevels, SecondPassCoversTheRemainderStripBesideWeakCells) {
  // Bright everywhere except cell (9, 9) with its strips, so only that cell is
  // weak; (88, 50), in the strip below cell (9, 8), changes between the levels.
  Form form;
  form.source = paint(101, 51, [](std::int32_t x, std::int32_t y) {
    if (x == 88 && y == 50) return 30;
    return x >= 89 && y >= 41 ? 50 : 200;
  });
  form.work = form.source;
  form.x2 = "100";
  form.y2 = "50";
  form.level1 = "100";
  form.level2 = "20";
  const AnalysisValues values = analyseLevels(form);
  // The first cell is bright throughout, so its count is its full area, 11 * 5 = 55. The limit is
  // then 55 - 16 = 39, and cell (9, 9) with count 0 falls below it.
  EXPECT_EQ(values.counts[0][0], 55) << "cells of 11 x 5";
  EXPECT_EQ(values.counts[8][8], 0);
  EXPECT_TRUE(values.weak[8][8]);
  EXPECT_FALSE(values.weak[8][7]);
  EXPECT_EQ(form.grid[8][8], "20");
  EXPECT_EQ(form.grid[8][7], "100");
  // The first corner of the cell and one point each in the right strip, the bottom strip and where
  // they meet. Their value 50 is under level 1 but over level 2, so black proves the second pass.
  for (const auto& [x, y] : {std::pair{89, 41}, std::pair{100, 45}, std::pair{89, 50}, std::pair{100, 50}}) {
    EXPECT_EQ(form.work.pixel(x, y), 0) << "level 2 over the extended cell at " << x << ", " << y;
  }
  // Its source value 30 lies between the levels 100 and 20, so a second pass reaching this far
  // would have turned it black.
  EXPECT_EQ(form.work.pixel(88, 50), white) << "row 50 of column 8 keeps the first pass";
}

// The bounds are inclusive and worked out by hand, so the test doesn't repeat the cell arithmetic
// it checks.
struct CellCase {
  const char* name;
  int row, column;
  std::int32_t left, right, top, bottom;
};

class EditCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(EditCell, RebinarizesThePlainCellOfTheCurrentRegion) {
  const CellCase& c = GetParam();
  Form form;
  form.source = Picture::bitmap(101, 51, 200);
  form.work = Picture::bitmap(101, 51, marker);
  form.x2 = "100";
  form.y2 = "50";
  form.armedFlag = 1;
  // Just this one field is filled, so the level must come from the right cell. At level 0 the
  // source's 200 counts as object and is written as 0.
  form.grid[c.row - 1][c.column - 1] = "0";
  editCell(form, c.row, c.column);
  for (std::int32_t y = 0; y < 51; ++y) {
    for (std::int32_t x = 0; x < 101; ++x) {
      // Each pixel of the picture is checked, so the strips at column 100 and rows 46..50 must
      // keep the marker even for cell (9, 9).
      const bool inCell = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
      ASSERT_EQ(form.work.pixel(x, y), inCell ? 0 : marker) << x << ", " << y;
    }
  }
  EXPECT_EQ(form.view, form.work);
}

// Cells are 11 x 5 from (1, 1): column 9 starts at 1 + 8 * 11 = 89 and row 2 at 1 + 5 = 6. Column
// 9 ends at 99 and row 9 at 45, short of the region's corner (100, 50).
INSTANTIATE_TEST_SUITE_P(WorkedExample, EditCell,
                         ::testing::Values(CellCase{"Row2Column9", 2, 9, 89, 99, 6, 10},
                                           CellCase{"Row9Column9", 9, 9, 89, 99, 41, 45},
                                           CellCase{"Row1Column1", 1, 1, 1, 11, 1, 5},
                                           CellCase{"Row3Column5", 3, 5, 45, 55, 11, 15}),
                         [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(EditCell, DisarmedChangesNothingAndNarrowRegionsOnlyRefreshTheView) {
  Form form;
  form.source = Picture::bitmap(20, 20, 200);
  form.work = Picture::bitmap(20, 20, marker);
  form.x2 = "20";
  form.y2 = "20";
  // A copy of the whole form, so the first comparison covers texts, tags and pictures alike.
  const Form before = form;
  editCell(form, 1, 1);
  EXPECT_EQ(form, before);

  form.armedFlag = 1;
  form.x2 = "8";  // 8 columns: cells of width 0
  // A red view differs from the work picture, so their equality afterwards shows that the view was
  // copied although no pixel was binarized.
  form.view = Picture::bitmap(20, 20, 0x0000FF);
  editCell(form, 1, 1);
  EXPECT_EQ(form.work, before.work);
  EXPECT_EQ(form.view, form.work);
}

}  // namespace
}  // namespace oracle
