/*
 * Checks what a level typed into one cell of the 9 by 9 grid does: that cell's part of the work
 * picture is binarized again from the source, and the view becomes a copy of the work picture. The
 * tests type through setCellText, which records the text and runs the handler attached by
 * connectHandlers, then compare pixels and the form's log. A complete edit logs the cell text,
 * source, work and copy in that order, so a missing entry shows where it stopped.
 */
#include "segmentation/cell_edit.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>

#include "pictures.h"
#include "segmentation/level_analysis.h"
#include "segmentation/object_colour.h"

namespace segmentation {
namespace {

using foundation::Colour;
using namespace segmentation::testing;

// Armed, region 1..100 x 1..50 over a 101 x 51 noise source; the work picture
// starts as marker so every written pixel shows.
MemoryForm armedForm() {
  MemoryForm form;
  form.source = noise(101, 51, 21);
  form.work = MemoryPicture::bitmap(101, 51, marker);
  // X1 and Y1 keep their starting value of 1, so cells are 100 div 9 = 11 columns wide and 50 div
  // 9 = 5 rows high; column 100 and rows 46..50 are left over.
  form.fields[static_cast<int>(Field::X2)] = "100";
  form.fields[static_cast<int>(Field::Y2)] = "50";
  for (auto& row : form.grid) row.fill("?");  // so that every level typed is a change
  form.armed = 1;
  form.connectHandlers();
  return form;
}

// Worked out from the source, not from the work picture. A pixel exactly at the level counts as
// object, hence black.
Colour binarized(const MemoryForm& form, std::int64_t x, std::int64_t y, std::int32_t level) {
  return intensity(form.source.pixel(x, y)) >= level ? black : white;
}

struct Block {
  int left, right, top, bottom;
  // Both edges are inclusive, so a block whose right is less than its left holds no pixel.
  bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

void expectOnly(const MemoryForm& form, const Block& block, std::int32_t level, const std::string& name) {
  for (int y = 0; y < form.work.height(); ++y) {
    for (int x = 0; x < form.work.width(); ++x) {
      const Colour expected = block.contains(x, y) ? binarized(form, x, y, level) : marker;
      ASSERT_EQ(form.work.pixel(x, y), expected) << name << " " << describe(form.work, x, y);
    }
  }
}

TEST(CellEdit, RebinarizesThePlainCellOfTheRegion) {
  struct EditCase {
    int row, column;
    Block block;
  };
  // Cell (2, 9) starts at column 1 + 8 * 11 = 89 and ends at 99; its rows run from 1 + 1 * 5 = 6
  // to 10.
  const EditCase cases[] = {
      {2, 9, {89, 99, 6, 10}},  // Edit25
      {9, 9, {89, 99, 41, 45}}, // Edit88
      {1, 1, {1, 11, 1, 5}},    // Edit4
      {3, 5, {45, 55, 11, 15}}, // Edit30
  };
  for (const EditCase& c : cases) {
    MemoryForm form = armedForm();
    form.setCellText(c.row, c.column, "128");
    const std::string name = "cell " + std::to_string(c.row) + "," + std::to_string(c.column);
    expectOnly(form, c.block, 128, name);
    EXPECT_EQ(form.view, form.work) << name;
    EXPECT_EQ(form.log, (std::vector<std::string>{"cell(" + std::to_string(c.row) + "," + std::to_string(c.column) + ")=128",
                                                  "source", "work", "copy"}))
        << name;
  }
}

TEST(CellEdit, NeverReachesTheRemainderStrip) {
  MemoryForm form = armedForm();
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) form.setCellText(r, c, "0");
  }
  // Level 0 turns every source pixel black, so anything written shows against the marker. The
  // cells end at column 9 * 11 = 99 and row 9 * 5 = 45, one column and five rows short of the
  // region.
  expectOnly(form, {1, 99, 1, 45}, 0, "all cells at level 0");
  EXPECT_EQ(form.fields, armedForm().fields);  // no field but the grid changed
  EXPECT_EQ(form.armed, 1);
  EXPECT_EQ(form.object, 0);
}

TEST(CellEdit, DisarmedChangesOnlyTheText) {
  // The handler acts on exactly 1; other nonzero values count as disarmed too.
  for (const std::int32_t flag : {0, 2, -1}) {
    MemoryForm form = armedForm();
    form.armed = flag;
    const MemoryPicture work = form.work;
    form.setCellText(4, 4, "100");
    EXPECT_EQ(form.log, (std::vector<std::string>{"cell(4,4)=100"})) << "flag " << flag;
    EXPECT_EQ(form.work, work) << "flag " << flag;
    EXPECT_EQ(form.view.kind(), MemoryPicture::Kind::Empty) << "flag " << flag;
  }
}

TEST(CellEdit, NarrowRegionOnlyRefreshesTheView) {
  // A width or height of 8 gives 8 div 9 = 0, and x2 = -20 gives a negative cell width, so there
  // is no cell to binarize.
  const std::pair<const char*, const char*> regions[] = {{"8", "50"}, {"100", "8"}, {"-20", "50"}};
  for (const auto& [x2, y2] : regions) {
    MemoryForm form = armedForm();
    form.fields[static_cast<int>(Field::X2)] = x2;
    form.fields[static_cast<int>(Field::Y2)] = y2;
    form.view = MemoryPicture::bitmap(3, 3, frameColour);
    const MemoryPicture work = form.work;
    form.setCellText(1, 1, "0");
    const std::string name = std::string("x2 ") + x2 + ", y2 " + y2;
    EXPECT_EQ(form.work, work) << name;
    EXPECT_EQ(form.view, work) << name;
    EXPECT_EQ(form.log, (std::vector<std::string>{"cell(1,1)=0", "copy"})) << name;
  }
}

TEST(CellEdit, LevelOutsideTheByteRange) {
  MemoryForm form = armedForm();
  form.work = MemoryPicture::bitmap(120, 60, marker);  // larger than the source
  form.fields[static_cast<int>(Field::X2)] = "108";     // cw = 12: cell (1, 9) is 97..108
  struct LevelCase {
    const char* text;
    Colour inside, outside;  // columns 97..100 lie in the source, 101..108 beyond it
  };
  // Beyond the source a pixel acts as if its intensity were -1: white at level 0, black at level
  // -1. Levels above 255 are out of reach for any pixel, so the cell turns white. Each text
  // differs from the one before, "000" from "-1" included, so the handler runs every time.
  const LevelCase cases[] = {{"0", black, white}, {"256", white, white}, {"99999", white, white},
                             {"-1", black, black}, {"000", black, white}};
  for (const LevelCase& c : cases) {
    form.setCellText(1, 9, c.text);
    for (int y = 1; y <= 5; ++y) {
      for (int x = 97; x <= 108; ++x) {
        ASSERT_EQ(form.work.pixel(x, y), x <= 100 ? c.inside : c.outside) << "level " << c.text << " " << describe(form.work, x, y);
      }
    }
    EXPECT_EQ(form.work.pixel(96, 3), marker) << "level " << c.text;
    EXPECT_EQ(form.work.pixel(109, 3), marker) << "level " << c.text;
  }
}

TEST(CellEdit, TypingDigitByDigitEndsAsOneRun) {
  MemoryForm form = armedForm();
  // Each edit thresholds the source anew rather than the result of the previous edit, so the
  // passes at 1 and 12 leave no trace once 120 is typed.
  for (const char* text : {"1", "12", "120"}) form.setCellText(5, 5, text);
  const MemoryPicture typed = form.work;
  MemoryForm once = armedForm();
  once.setCellText(5, 5, "120");
  EXPECT_EQ(typed, once.work);
  EXPECT_EQ(std::count(form.log.begin(), form.log.end(), "copy"), 3);
}

TEST(CellEdit, ToggledObjectColourRedrawsOnlyTheEditedCell) {
  MemoryForm form = armedForm();
  form.fields[static_cast<int>(Field::Level1)] = "128";
  // With 1000 per mille the limit is the largest count minus itself, 0, so no cell is weak and the
  // analysis leaves the whole region binarized at 128.
  form.fields[static_cast<int>(Field::PerMille)] = "1000";
  runLevelAnalysis(form);
  const MemoryPicture analysed = form.work;
  toggleObjectColour(form);
  EXPECT_EQ(form.work, analysed);
  form.setCellText(3, 5, "12");   // differs from "128", so the handler runs
  form.setCellText(3, 5, "128");
  const Block cell = {45, 55, 11, 15};
  for (int y = 0; y < 51; ++y) {
    for (int x = 0; x < 101; ++x) {
      const Colour before = analysed.pixel(x, y);
      // Inside the cell black and white swap, since the level is 128 again and only the object
      // colour has changed.
      const Colour expected = !cell.contains(x, y) ? before : before == black ? white : black;
      ASSERT_EQ(form.work.pixel(x, y), expected) << describe(form.work, x, y);
    }
  }
  EXPECT_EQ(form.view, form.work);  // the frame is gone
}

TEST(CellEdit, UsesTheRegionFieldsAsTheyStandNow) {
  MemoryForm form = armedForm();
  form.fields[static_cast<int>(Field::X1)] = "-5";  // used as typed: cw = 100 div 9 = 11
  form.fields[static_cast<int>(Field::X2)] = "94";
  form.setCellText(1, 1, "128");
  // Cell (1, 1) covers columns -5..5, of which 0..5 exist in the picture.
  expectOnly(form, {0, 5, 1, 5}, 128, "x1 -5");
  // Unlike the analysis, an edit does not correct a corner below 1 in its field.
  EXPECT_EQ(form.text(Field::X1), "-5");
}

// The widths wrap at 32 bits like every other value: x2 - x1 + 1 wraps to 0,
// so xs = x1 and xe = min(x1 - 1, x2) wraps round to x2, the whole width.
TEST(CellEdit, WrappedWidthCoversWholeRows) {
  MemoryForm form = armedForm();
  form.fields[static_cast<int>(Field::X1)] = "-2147483648";
  form.fields[static_cast<int>(Field::X2)] = "2147483647";
  form.setCellText(2, 3, "128");
  expectOnly(form, {0, 100, 6, 10}, 128, "x1 -2147483648, x2 2147483647");

  MemoryForm negative = armedForm();
  negative.fields[static_cast<int>(Field::X1)] = "-2147483648";
  negative.fields[static_cast<int>(Field::Y1)] = "-2147483648";
  negative.fields[static_cast<int>(Field::Y2)] = "-5";
  negative.setCellText(9, 1, "0");  // every row of it lies above the picture
  expectOnly(negative, {0, -1, 0, -1}, 0, "y2 -5");
}

// Whatever happened to either picture since the view was last copied, an edit
// leaves the view exactly as a copy of the whole work picture would.
TEST(CellEdit, ViewEndsAsAWholeCopyWouldLeaveIt) {
  struct Change {
    const char* name;
    std::function<void(MemoryForm&)> apply;
  };
  // Pixels (0, 0) and (100, 50) belong to no cell and the frame runs outside cell (5, 5), so a
  // refresh limited to the edited cell would leave them stale.
  const Change changes[] = {
      {"nothing", [](MemoryForm&) {}},
      {"an analysis framed the view", [](MemoryForm& f) { runLevelAnalysis(f); }},
      {"two analyses, the second of a smaller region",
       [](MemoryForm& f) {
         runLevelAnalysis(f);
         f.fields[static_cast<int>(Field::X2)] = "60";
         runLevelAnalysis(f);
       }},
      {"work replaced by a picture of the same size", [](MemoryForm& f) { f.work = noise(101, 51, 5); }},
      {"a work pixel written", [](MemoryForm& f) { f.work.setPixel(0, 0, 0x00ABCDEF); }},
      {"a view pixel written", [](MemoryForm& f) { f.view.setPixel(100, 50, frameColour); }},
      {"view of another size", [](MemoryForm& f) { f.view = MemoryPicture::bitmap(30, 20, marker); }},
      {"view emptied", [](MemoryForm& f) { f.view = MemoryPicture(); }},
      {"view not a bitmap", [](MemoryForm& f) { f.view = MemoryPicture::notBitmap(); }},
      {"work replaced by a larger picture", [](MemoryForm& f) { f.work = MemoryPicture::bitmap(120, 60, marker); }},
      {"an edit outside a handler", [](MemoryForm& f) {
         f.fields[static_cast<int>(Field::X2)] = "80";
         editCell(f, 1, 1);
         f.fields[static_cast<int>(Field::X2)] = "100";
       }},
  };
  for (const Change& change : changes) {
    MemoryForm form = armedForm();
    form.setCellText(2, 2, "100");  // the view is now a copy of the work picture
    change.apply(form);
    form.setCellText(5, 5, "120");
    EXPECT_EQ(form.view, form.work) << change.name;
    form.setCellText(9, 9, "0");
    EXPECT_EQ(form.view, form.work) << change.name << ", second edit";
  }
}

TEST(CellEdit, IconSourceStopsBeforeTheViewRefresh) {
  MemoryForm form = armedForm();
  form.source = MemoryPicture::notBitmap();
  // The typed text is kept although the source holds no bitmap; work and copy are missing from the
  // log because the exception comes first.
  EXPECT_THROW(form.setCellText(1, 1, "5"), std::runtime_error);
  EXPECT_EQ(form.log, (std::vector<std::string>{"cell(1,1)=5", "source"}));
  EXPECT_EQ(form.armed, 1);
}

}  // namespace
}  // namespace segmentation
