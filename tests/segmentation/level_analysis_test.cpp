/*
 * Checks a full level analysis by running it on a form and reading fields, grid, pictures and log
 * afterwards. The run raises corners below 1, disarms cell edits, binarizes the region at level 1
 * and counts the object pixels of the 81 cells. The largest count and the per-mille field give a
 * limit; cells below it are weak, get level 2 in the grid and are binarized again. Last come the
 * copy to the view, the frame and the arming. Text writes that change nothing are not logged, so
 * several tests first fill the grid or fields with other values.
 */
#include "segmentation/level_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <stdexcept>

#include "pictures.h"

namespace segmentation {
namespace {

using foundation::Colour;
using foundation::invalidColour;
using namespace segmentation::testing;

void setRegion(MemoryForm& form, const std::string& x1, const std::string& y1, const std::string& x2,
               const std::string& y2) {
  form.fields[static_cast<int>(Field::X1)] = x1;
  form.fields[static_cast<int>(Field::Y1)] = y1;
  form.fields[static_cast<int>(Field::X2)] = x2;
  form.fields[static_cast<int>(Field::Y2)] = y2;
}

void setLevels(MemoryForm& form, const std::string& level1, const std::string& level2, const std::string& perMille) {
  form.fields[static_cast<int>(Field::Level1)] = level1;
  form.fields[static_cast<int>(Field::Level2)] = level2;
  form.fields[static_cast<int>(Field::PerMille)] = perMille;
}

// Tells only that the entry occurs somewhere; order and number are checked on the log itself where
// they matter.
bool logged(const MemoryForm& form, const std::string& entry) {
  return std::find(form.log.begin(), form.log.end(), entry) != form.log.end();
}

// The log without the grid's writes.
std::vector<std::string> withoutCells(const std::vector<std::string>& log) {
  std::vector<std::string> rest;
  for (const std::string& entry : log) {
    if (entry.rfind("cell(", 0) != 0) rest.push_back(entry);
  }
  return rest;
}

// Region 1..9*cell on both axes over a black source one pixel larger. Cell
// (r, c) covers columns 1 + (c-1)*cell .. c*cell. `bright` pixels of a cell,
// from its top-left row by row, get red 255; its bottom-right pixel gets red
// 100, which only a weak cell's second pass at level 64 turns to object.
struct CountedCell {
  int row, column, bright;
};

// The bright count must stay below cell * cell, or the last bright pixel would replace the red 100
// that reveals a second pass. Row 0 and column 0 of the source lie outside the region, which is
// why the side is 9 * cell + 1.
MemoryForm countedForm(int cell, const std::vector<CountedCell>& counted) {
  MemoryForm form;
  const int size = 9 * cell + 1;
  form.source = MemoryPicture::bitmap(size, size, withRed(0));
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) form.source.setPixel(c * cell, r * cell, withRed(100));
  }
  for (const CountedCell& cc : counted) {
    for (int i = 0; i < cc.bright; ++i) {
      // With cell = 40, the last of 699 pixels in cell (1, 2) has i = 698 and lands at column 41 +
      // 18 = 59, row 1 + 17 = 18.
      form.source.setPixel(1 + (cc.column - 1) * cell + i % cell, 1 + (cc.row - 1) * cell + i / cell, withRed(255));
    }
  }
  form.work = form.source;
  setRegion(form, "1", "1", std::to_string(9 * cell), std::to_string(9 * cell));
  setLevels(form, "128", "64", "300");
  return form;
}

struct LimitCase {
  const char* perMille;
  int cell;
  std::vector<CountedCell> counted;
  const char* largest;
  std::int32_t limit;
};

TEST(LevelAnalysis, CellsBelowTheLimitGetLevel2) {
  const std::vector<CountedCell> thousand = {{1, 1, 1000}, {1, 2, 699}, {1, 3, 700}};
  const std::vector<CountedCell> seven = {{1, 1, 7}, {1, 2, 4}, {1, 3, 5}};
  // The limit is largest - largest * perMille div 1000, so 300 with a largest count of 1000 gives
  // 700. Above 1000 per mille it turns negative here and no cell is weak; a negative value lifts
  // it past the largest count, so that even the fullest cell is weak. Text that is not a number
  // counts as 0.
  const LimitCase cases[] = {
      {"300", 40, thousand, "1000", 700},  // 699 weak, 700 not
      {"300", 10, seven, "7", 5},          // 7 - 2100 div 1000
      {"0", 40, thousand, "1000", 1000},
      {"1000", 40, thousand, "1000", 0},
      {"1500", 40, thousand, "1000", -500},
      {"-1", 40, thousand, "1000", 1001},
      {"-3", 40, thousand, "1000", 1003},
      {"2147483647", 40, thousand, "1000", 1001},  // the product wraps to -1000 first
      {"-0x10", 40, thousand, "1000", 1016},
      {"abc", 40, thousand, "1000", 1000},
      {"-500", 10, {}, "0", 0},                    // all counts 0
  };
  for (const LimitCase& c : cases) {
    MemoryForm form = countedForm(c.cell, c.counted);
    form.fields[static_cast<int>(Field::PerMille)] = c.perMille;
    runLevelAnalysis(form);
    const std::string name = std::string("per-mille ") + c.perMille + ", largest " + c.largest;
    EXPECT_EQ(form.text(Field::LargestCount), c.largest) << name;
    EXPECT_EQ(form.text(Field::Limit), std::to_string(c.limit)) << name;
    EXPECT_EQ(form.armed, 1) << name;
    for (int r = 1; r <= 9; ++r) {
      for (int col = 1; col <= 9; ++col) {
        int count = 0;
        for (const CountedCell& cc : c.counted) {
          if (cc.row == r && cc.column == col) count = cc.bright;
        }
        // A cell already showing "0" logs nothing when its count is 0, so only nonzero counts must
        // be found.
        EXPECT_TRUE(logged(form, "cell(" + std::to_string(r) + "," + std::to_string(col) + ")=" + std::to_string(count)) ||
                    count == 0)
            << name << " count of cell " << r << "," << col;
        // Strictly less: a count equal to the limit keeps level 1, as 700 and 5 do in the first
        // two cases.
        const bool weak = count < c.limit;
        EXPECT_EQ(form.cellText(r, col), weak ? "64" : "128") << name << " cell " << r << "," << col;
        EXPECT_EQ(form.work.pixel(col * c.cell, r * c.cell), weak ? black : white)
            << name << " second pass of cell " << r << "," << col;
      }
    }
  }
}

// Region 1..100 x 1..50: cw = 11, ch = 5. Red 200 everywhere (object at level
// 150) except red 100 in cell (1, 9), in column 88 and column 100 of rows 1..5.
MemoryForm hundredWideForm() {
  MemoryForm form;
  form.source = paint(101, 51, [](std::int32_t x, std::int32_t y) {
    const bool dim = y <= 5 && (x >= 88 || x == 100);
    return withRed(dim ? 100 : 200);
  });
  form.work = MemoryPicture::bitmap(101, 51, marker);
  for (auto& row : form.grid) row.fill("?");  // so that every count shows in the log
  setRegion(form, "1", "1", "100", "50");
  setLevels(form, "150", "50", "300");
  return form;
}

TEST(LevelAnalysis, HundredColumnRegionCountsElevenColumnCellsAndStretchesColumn9) {
  MemoryForm form = hundredWideForm();
  runLevelAnalysis(form);
  // Column 100 lies in no cell: the cells of column 9 count 55, not 60.
  EXPECT_TRUE(logged(form, "cell(1,9)=0"));
  EXPECT_TRUE(logged(form, "cell(1,8)=50"));
  EXPECT_TRUE(logged(form, "cell(2,9)=55"));
  EXPECT_TRUE(logged(form, "cell(9,9)=55"));
  EXPECT_EQ(form.text(Field::LargestCount), "55");
  // 55 * 300 div 1000 = 16 and 55 - 16 = 39, so the cell with 50 stays at level 1 and the one with
  // 0 falls to level 2.
  EXPECT_EQ(form.text(Field::Limit), "39");
  EXPECT_EQ(form.cellText(1, 9), "50");
  EXPECT_EQ(form.cellText(1, 8), "150");
  // The weak cell (1, 9) was binarized again over columns 89..100, rows 1..5.
  EXPECT_EQ(form.work.pixel(88, 3), white);
  EXPECT_EQ(form.work.pixel(89, 3), black);
  // Column 100 is the region's remainder: the second pass stretches column 9 to x2, whereas a
  // level typed into the cell reaches only column 99.
  EXPECT_EQ(form.work.pixel(100, 5), black);
  EXPECT_EQ(form.work.pixel(100, 6), black);  // red 200 in row 6
  EXPECT_EQ(form.work.pixel(101, 3), invalidColour);
  EXPECT_EQ(form.work.pixel(0, 0), marker);
}

TEST(LevelAnalysis, NarrowRegionHasNoCellsButIsBinarized) {
  MemoryForm form;
  form.source = noise(20, 60, 7);
  form.work = MemoryPicture::bitmap(20, 60, marker);
  form.fields[static_cast<int>(Field::LargestCount)] = "9";
  form.fields[static_cast<int>(Field::Limit)] = "9";
  setRegion(form, "1", "1", "8", "50");
  setLevels(form, "100", "80", "300");
  runLevelAnalysis(form);
  EXPECT_EQ(form.text(Field::LargestCount), "0");
  EXPECT_EQ(form.text(Field::Limit), "0");
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(form.cellText(r, c), "100") << "cell " << r << "," << c;
  }
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 1 && x <= 8 && y >= 1 && y <= 50;
      // 8 div 9 = 0 leaves no cells, yet the first pass works on the region itself, not on cells,
      // and includes its last column 8 and last row 50.
      const Colour expected = !inside ? marker : intensity(form.source.pixel(x, y)) >= 100 ? black : white;
      ASSERT_EQ(form.work.pixel(x, y), expected) << describe(form.work, x, y);
    }
  }
}

TEST(LevelAnalysis, EmptyRegionBinarizesNothingButStillFrames) {
  MemoryForm form;
  form.source = noise(20, 20, 8);
  form.work = MemoryPicture::bitmap(20, 20, marker);
  const MemoryPicture work = form.work;
  setRegion(form, "10", "1", "5", "15");
  setLevels(form, "7", "5", "300");
  runLevelAnalysis(form);
  EXPECT_EQ(form.work, work);
  EXPECT_EQ(form.view, work);
  // Source and work are not asked for, and the two result fields are not logged because their
  // texts do not change. The view entry is present although no frame pixel gets drawn.
  EXPECT_EQ(withoutCells(form.log), (std::vector<std::string>{"armed=0", "copy", "view", "armed=1"}));
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(form.cellText(r, c), "7") << "cell " << r << "," << c;
  }
}

TEST(LevelAnalysis, FreshWindowGetsPaneSizedViewOnly) {
  MemoryForm form;  // x1 = y1 = 1, x2 = y2 = 0: an empty region
  runLevelAnalysis(form);
  EXPECT_EQ(form.source.kind(), MemoryPicture::Kind::Empty);
  EXPECT_EQ(form.work.kind(), MemoryPicture::Kind::Empty);
  EXPECT_EQ(form.view, MemoryPicture::bitmap(MemoryForm::paneWidth, MemoryForm::paneHeight));
  EXPECT_EQ(form.armed, 1);
}

TEST(LevelAnalysis, LevelTextIsCopiedCharacterForCharacter) {
  MemoryForm form;
  // Columns alternate between 120 and 119, on either side of the level, to prove that " 120" is
  // read as 120 although its leading space is kept in the grid.
  form.source = paint(30, 30, [](std::int32_t x, std::int32_t) { return withRed(x % 2 == 0 ? 120 : 119); });
  form.work = MemoryPicture::bitmap(30, 30, marker);
  setRegion(form, "1", "1", "27", "27");
  setLevels(form, " 120", "0x60", "1000");
  runLevelAnalysis(form);
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(form.cellText(r, c), " 120") << "cell " << r << "," << c;
  }
  EXPECT_EQ(form.work.pixel(2, 5), black);
  // With 1000 per mille no cell is weak. A second pass at 0x60 = 96 would have turned 119 black.
  EXPECT_EQ(form.work.pixel(3, 5), white);
  EXPECT_EQ(form.text(Field::Level2), "0x60");
}

TEST(LevelAnalysis, CornerBelowOneIsCorrectedInItsField) {
  // "$A" is read as a number of at least 1, so its text stays; "abc" reads as 0 and is corrected
  // like a typed 0.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "1"}, {"-5", "1"}, {"abc", "1"}, {"  -1", "1"}, {"1", "1"}, {"3", "3"}, {"$A", "$A"}};
  for (const auto& [typed, shown] : cases) {
    MemoryForm form;
    form.source = noise(30, 30, 9);
    form.work = MemoryPicture::bitmap(30, 30, marker);
    setRegion(form, typed, typed, "20", "20");
    runLevelAnalysis(form);
    EXPECT_EQ(form.text(Field::X1), shown) << "typed " << typed;
    EXPECT_EQ(form.text(Field::Y1), shown) << "typed " << typed;
    const bool corrected = std::string(typed) != shown;
    // Both corrections come before the disarming; a corner that needs none leaves no entry, so
    // armed=0 then comes first.
    const std::vector<std::string> start(form.log.begin(), form.log.begin() + (corrected ? 3 : 1));
    const std::vector<std::string> expected =
        corrected ? std::vector<std::string>{"X1=1", "Y1=1", "armed=0"} : std::vector<std::string>{"armed=0"};
    EXPECT_EQ(start, expected)
        << "typed " << typed;
    // Column 0 and row 0 are never touched.
    EXPECT_EQ(form.work.pixel(0, 5), marker) << "typed " << typed;
    EXPECT_EQ(form.work.pixel(5, 0), marker) << "typed " << typed;
  }
}

TEST(LevelAnalysis, HugeRegionMatchesThePictureSizedOne) {
  // Level 2 stays out of play: 1000 per mille makes the limit 0, so cells of different sizes
  // cannot lead to different second passes.
  auto run = [](const std::string& x2, const std::string& y2) {
    MemoryForm form;
    form.source = noise(50, 40, 10);
    form.work = MemoryPicture::bitmap(50, 40, marker);
    setRegion(form, "1", "1", x2, y2);
    setLevels(form, "100", "20", "1000");
    runLevelAnalysis(form);
    return form;
  };
  const MemoryForm huge = run("2147483647", "2147483647");
  const MemoryForm sized = run("50", "40");
  EXPECT_EQ(huge.work, sized.work);
  // One cell holds the whole picture.
  int objectPixels = 0;
  for (int y = 1; y < 40; ++y) {
    for (int x = 1; x < 50; ++x) objectPixels += huge.work.pixel(x, y) == black;
  }
  EXPECT_GT(objectPixels, 0);
  EXPECT_EQ(huge.text(Field::LargestCount), std::to_string(objectPixels));
  EXPECT_TRUE(logged(huge, "cell(1,1)=" + std::to_string(objectPixels)));
}

TEST(LevelAnalysis, InvalidObjectColourCountsPixelsOutsideTheWorkPicture) {
  MemoryForm form;
  form.source = noise(3, 3, 11);
  form.work = MemoryPicture::bitmap(3, 3, marker);
  // A read outside the work picture yields -1, so with this object colour such pixels match and
  // are counted.
  form.object = -1;
  for (auto& row : form.grid) row.fill("?");
  setRegion(form, "1", "1", "18", "18");  // cells of 2 x 2
  runLevelAnalysis(form);
  EXPECT_TRUE(logged(form, "cell(1,1)=0"));  // wholly inside: a written grey never reads -1
  // Columns 3..4 lie beyond the 3 x 3 picture, so all 2 * 2 pixels count.
  EXPECT_TRUE(logged(form, "cell(1,2)=4"));
  EXPECT_TRUE(logged(form, "cell(9,9)=4"));

  // Cells of 238609294 x 238609294 pixels: the count wraps at 32 bits.
  MemoryForm huge;
  huge.source = noise(3, 3, 11);
  huge.work = MemoryPicture::bitmap(3, 3, marker);
  huge.object = -1;
  setRegion(huge, "1", "1", "2147483647", "2147483647");
  setLevels(huge, "1", "2", "300");
  runLevelAnalysis(huge);
  // 238609294 squared is -530242876 as a signed 32-bit value, the count of a cell wholly outside.
  // Cell (1, 1) has 4 pixels inside the picture, columns and rows 1..2, that do not match, hence
  // -530242880.
  EXPECT_TRUE(logged(huge, "cell(1,1)=-530242880"));
  EXPECT_TRUE(logged(huge, "cell(5,5)=-530242876"));
  // The search for the largest starts at 0, so negative counts cannot replace it. The limit is 0
  // as well, which makes each negative count weak and gives its cell level 2.
  EXPECT_EQ(huge.text(Field::LargestCount), "0");
  EXPECT_EQ(huge.cellText(1, 1), "2");
}

TEST(LevelAnalysis, IconSourceFailsBeforeTheGridIsWritten) {
  MemoryForm form;
  form.source = MemoryPicture::notBitmap();
  form.work = MemoryPicture::bitmap(20, 20, marker);
  const MemoryPicture work = form.work;
  for (auto& row : form.grid) row.fill("77");
  setRegion(form, "0", "1", "15", "15");
  try {
    runLevelAnalysis(form);
    ADD_FAILURE() << "icon source did not throw";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap");
  }
  // The run stops at the first request for the source's pixels. The corrected corner stays and so
  // does the disarming, so after a failure typed levels no longer binarize.
  EXPECT_EQ(form.log, (std::vector<std::string>{"X1=1", "armed=0", "source"}));
  EXPECT_EQ(form.armed, 0);
  EXPECT_EQ(form.cellText(5, 5), "77");
  EXPECT_EQ(form.work, work);
}

TEST(LevelAnalysis, EmptyRegionWithIconsFailsAtTheFrameAfterTheCounts) {
  MemoryForm form;
  form.source = MemoryPicture::notBitmap();
  form.work = MemoryPicture::notBitmap();
  for (auto& row : form.grid) row.fill("77");
  form.fields[static_cast<int>(Field::LargestCount)] = "5";
  form.fields[static_cast<int>(Field::Limit)] = "5";
  // x2 is one less than x1, so the passes do not touch the icons; the failure waits until the
  // frame needs the view, by then a copy of the icon in work.
  setRegion(form, "5", "5", "4", "40");
  form.armed = 1;
  EXPECT_THROW(runLevelAnalysis(form), std::runtime_error);
  EXPECT_EQ(withoutCells(form.log),
            (std::vector<std::string>{"armed=0", "LargestCount=0", "Limit=0", "copy", "view"}));
  EXPECT_EQ(form.armed, 0);
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) EXPECT_EQ(form.cellText(r, c), "0") << "cell " << r << "," << c;
  }
}

TEST(LevelAnalysis, FramesTheRegionOnTheViewOnly) {
  struct FrameCase {
    const char* x1;
    const char* y1;
    const char* x2;
    const char* y2;
    std::set<std::pair<int, int>> red;
  };
  // The frame covers columns x1..x2 - 1 and rows y1..y2 - 1, one less each way than the binarized
  // region. For 2,3,10,8 the right edge is column 9 and the bottom edge row 7.
  auto outline = [](int left, int top, int right, int bottom) {  // exclusive right and bottom
    std::set<std::pair<int, int>> pixels;
    for (int x = left; x < right; ++x) {
      pixels.insert({x, top});
      pixels.insert({x, bottom - 1});
    }
    for (int y = top; y < bottom; ++y) {
      pixels.insert({left, y});
      pixels.insert({right - 1, y});
    }
    return pixels;
  };
  std::set<std::pair<int, int>> clipped;
  for (int x = 2; x < 20; ++x) clipped.insert({x, 3});
  for (int y = 3; y < 15; ++y) clipped.insert({2, y});
  const FrameCase cases[] = {
      {"2", "3", "10", "8", outline(2, 3, 10, 8)},
      {"2", "3", "3", "4", outline(2, 3, 3, 4)},  // one pixel
      {"2", "3", "100", "2147483647", clipped},
      {"5", "3", "5", "8", {}},                   // no inside
      {"5", "3", "10", "3", {}},
      {"9", "3", "4", "8", {}},
  };
  for (const FrameCase& c : cases) {
    MemoryForm form;
    form.source = noise(20, 15, 12);
    form.work = MemoryPicture::bitmap(20, 15, marker);
    setRegion(form, c.x1, c.y1, c.x2, c.y2);
    runLevelAnalysis(form);
    const std::string name = std::string("region ") + c.x1 + "," + c.y1 + "," + c.x2 + "," + c.y2;
    EXPECT_TRUE(logged(form, "view")) << name;
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 20; ++x) {
        const bool red = c.red.count({x, y}) > 0;
        EXPECT_EQ(form.view.pixel(x, y), red ? frameColour : form.work.pixel(x, y)) << name << " " << describe(form.view, x, y);
        EXPECT_NE(form.work.pixel(x, y), frameColour) << name;
      }
    }
  }
}

TEST(LevelAnalysis, GridWritesHappenDisarmedAndNeverBinarize) {
  MemoryForm form = countedForm(10, {{1, 1, 7}, {1, 2, 4}, {1, 3, 5}});
  // Handlers are connected and armed is 1, so without the disarming the grid writes would run
  // edits and add their own source, work and copy entries.
  form.connectHandlers();
  form.armed = 1;
  // "9" equals none of the counts or levels, so each write is a change and gets logged.
  for (auto& row : form.grid) row.fill("9");
  runLevelAnalysis(form);
  // 81 counts, then level 1 into every field, then level 2 into the 79 weak
  // ones: (1, 2) with 4 and the 78 empty cells.
  const auto firstCell = std::find_if(form.log.begin(), form.log.end(),
                                      [](const std::string& e) { return e.rfind("cell(", 0) == 0; });
  const auto disarm = std::find(form.log.begin(), form.log.end(), "armed=0");
  EXPECT_LT(disarm - form.log.begin(), firstCell - form.log.begin());
  EXPECT_EQ(form.log.back(), "armed=1");
  // One source and work pair per pass: the weak cells share the second one instead of asking for
  // the pictures 79 times.
  EXPECT_EQ(withoutCells(form.log), (std::vector<std::string>{"armed=0", "source", "work", "LargestCount=7", "Limit=5",
                                                               "source", "work", "copy", "view", "armed=1"}));
  EXPECT_EQ(std::count_if(form.log.begin(), form.log.end(), [](const std::string& e) { return e.rfind("cell(", 0) == 0; }),
            81 + 81 + 79);
  EXPECT_EQ(form.view.pixel(1, 1), frameColour);  // no cell edit copied the work picture over the frame
}

TEST(Level2Default, FollowsLevel1) {
  // Level 2 is four fifths of level 1 rounded up, and 0 for negative input: 9 gives 7.2 and so 8.
  // In " 12a" the leading 12 counts, giving 9.6 and so 10.
  const std::pair<const char*, const char*> cases[] = {
      {"255", "204"}, {"100", "80"}, {"9", "8"}, {"6", "5"}, {"4", "4"}, {"0", "0"}, {"-3", "0"},
      {"-2147483648", "0"}, {"2147483647", "1717986918"}, {" 12a", "10"}, {"", "0"}};
  for (const auto& [level1, level2] : cases) {
    MemoryForm form;
    form.connectHandlers();
    form.fields[static_cast<int>(Field::Level1)] = "1";
    form.fields[static_cast<int>(Field::Level2)] = "77";
    form.setText(Field::Level1, level1);
    EXPECT_EQ(form.text(Field::Level2), level2) << "level 1 \"" << level1 << "\"";
  }
}

}  // namespace
}  // namespace segmentation
