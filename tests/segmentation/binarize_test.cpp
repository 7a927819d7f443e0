/*
 * Checks three stages of one rule: a pixel whose red byte reaches a level takes the object colour,
 * any other the background colour. The first tests pin the colour arithmetic, the next run
 * morvask0 on a MemoryForm, which holds a source picture, a work picture, the object colour and a
 * log of picture fetches and object colour writes. Because of that log, the tests can check the
 * order of access as well as the pixels. The last part takes binarizeAndCount as the reference and
 * requires FirstPassCount to reach the same cell counts by two other routes, row by row and from
 * histograms.
 */
#include "segmentation/binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures.h"
#include "segmentation/cell_histograms.h"
#include "segmentation/object_colour.h"
#include "segmentation/smooth_threshold.h"

namespace segmentation {
namespace {

using foundation::Colour;
using foundation::invalidColour;
using namespace segmentation::testing;

// The expected values are those of a remainder by 256 that keeps the sign: -257 is -256 - 1 and
// gives -1, while INT_MIN is a multiple of 256 and gives 0. Masking with 255 would turn
// invalidColour into 255, the brightest intensity, instead of a value below every red byte.
TEST(Colour, IntensityKeepsTheSign) {
  EXPECT_EQ(intensity(0x00FF0000), 0);   // pure blue
  EXPECT_EQ(intensity(0x000000FF), 255); // pure red
  EXPECT_EQ(intensity(0x00123480), 0x80);
  EXPECT_EQ(intensity(invalidColour), -1);
  EXPECT_EQ(intensity(-257), -1);
  EXPECT_EQ(intensity(INT_MIN), 0);
  EXPECT_EQ(grey(0), 0);
  EXPECT_EQ(grey(255), 0x00FFFFFF);
  EXPECT_EQ(grey(1), 0x00010101);
  EXPECT_EQ(grey(65536), static_cast<Colour>(65536u * 65793u));  // wraps
  EXPECT_EQ(backgroundColour(255), 0);
  EXPECT_EQ(backgroundColour(0), 255);
  EXPECT_EQ(backgroundColour(7), 255);
}

// Source 3 x 1: pure blue, pure red, red 128. Work 5 x 2 starts as marker, so
// pixels (3..4, 0) and row 1 lie outside the source but inside the work picture.
struct LevelCase {
  // The level is inclusive, and the colours are what the work picture must hold afterwards.
  // objectColour is a single grey component, which is why object 7 is expected as grey(7), while
  // the four expected fields are full colours.
  std::int32_t level;
  Colour objectColour;
  Colour blue, red, red128, outside;
};

// Pixels outside the source read -1, so level 0 still makes them background and level -1 makes
// them object. The extreme levels show that the comparison holds at both ends of the integer
// range. Only object colour 255 gets a black background; 0 and 7 both get white.
TEST(Binarize, ComparesTheRedByteWithTheLevel) {
  const Colour o = black, b = white;  // object colour 0
  const LevelCase cases[] = {
      {0, 0, o, o, o, b},
      {128, 0, b, o, o, b},   // red equal to the level is object
      {129, 0, b, o, b, b},
      {255, 0, b, o, b, b},
      {256, 0, b, b, b, b},
      {-1, 0, o, o, o, o},    // outside reads -1
      {INT_MIN, 0, o, o, o, o},
      {INT_MAX, 0, b, b, b, b},
      {128, 255, black, white, white, black},
      {-1, 255, white, white, white, white},
      {128, 7, white, grey(7), grey(7), white},
  };
  for (const LevelCase& c : cases) {
    // A fresh form for each case, so that no pixel written for the previous level can pass for a
    // result of this one.
    MemoryForm form;
    form.source = paint(3, 1, [](std::int32_t x, std::int32_t) { return Colour{x == 0 ? 0x00FF0000 : x == 1 ? 0x000000FF : 0x00000080}; });
    form.work = MemoryPicture::bitmap(5, 2, marker);
    form.object = c.objectColour;
    morvask0(form, 0, 4, 0, 1, c.level);
    const std::string name = "level " + std::to_string(c.level) + ", object " + std::to_string(c.objectColour);
    EXPECT_EQ(form.work.pixel(0, 0), c.blue) << name;
    EXPECT_EQ(form.work.pixel(1, 0), c.red) << name;
    EXPECT_EQ(form.work.pixel(2, 0), c.red128) << name;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(form.work.pixel(x, 1), c.outside) << name << " x " << x;
    EXPECT_EQ(form.work.pixel(4, 0), c.outside) << name;
  }
}

// The arguments run left, right, top, bottom, all inclusive, so 2, 2, 3, 3 is the single pixel (2,
// 3). Level 0 is reached by every source pixel, hence black without looking at the noise.
TEST(Binarize, OnePixelRectangleWritesOnePixel) {
  MemoryForm form;
  form.source = noise(6, 5, 1);
  form.work = MemoryPicture::bitmap(6, 5, marker);
  morvask0(form, 2, 2, 3, 3, 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(form.work.pixel(x, y), x == 2 && y == 3 ? black : marker) << describe(form.work, x, y);
    }
  }
}

TEST(Binarize, LeavesTheSourceAndTheRestOfTheWorkAlone) {
  MemoryForm form;
  form.source = noise(20, 10, 2);
  // Kept as a copy because the expected colours below must come from the source as it was before
  // the call.
  const MemoryPicture original = form.source;
  form.work = MemoryPicture::bitmap(20, 10, marker);
  morvask0(form, 3, 12, 2, 6, 100);
  EXPECT_EQ(form.source, original);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 3 && x <= 12 && y >= 2 && y <= 6;
      const Colour expected = !inside ? marker : intensity(original.pixel(x, y)) >= 100 ? black : white;
      EXPECT_EQ(form.work.pixel(x, y), expected) << describe(form.work, x, y);
    }
  }
}

// The result depends on the source alone: the second run meets black and white instead of the
// marker and must not be influenced by it.
TEST(Binarize, RunningTwiceEqualsRunningOnce) {
  MemoryForm form;
  form.source = noise(30, 20, 3);
  form.work = MemoryPicture::bitmap(30, 20, marker);
  morvask0(form, 1, 25, 2, 18, 90);
  const MemoryPicture once = form.work;
  morvask0(form, 1, 25, 2, 18, 90);
  EXPECT_EQ(form.work, once);
}

// The bounds have to be clipped before the pixels are visited: a walk over the full integer range
// would not end in reasonable time, and a 32-bit counter could not step past INT_MAX. The pixels
// inside must come out as if the rectangle had fitted.
TEST(Binarize, RectangleBeyondTheWorkPictureLosesItsOutsideWrites) {
  const std::int32_t regions[][4] = {
      {-5, 12, -3, 9},
      {INT_MIN, INT_MAX, INT_MIN, INT_MAX},
      {0, INT_MAX, 0, INT_MAX},
  };
  for (const auto& r : regions) {
    MemoryForm form;
    form.source = noise(8, 6, 4);
    form.work = MemoryPicture::bitmap(8, 6, marker);
    morvask0(form, r[0], r[1], r[2], r[3], 128);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const Colour expected = intensity(form.source.pixel(x, y)) >= 128 ? black : white;
        EXPECT_EQ(form.work.pixel(x, y), expected) << "region from " << r[0] << " " << describe(form.work, x, y);
      }
    }
  }
}

// A rectangle is empty when its last column or row precedes its first. It must return before
// fetching either picture, since a fetch would be logged, would turn an empty picture into a
// bitmap and would throw for one that is not a bitmap. In the third region the width, INT_MIN -
// INT_MAX, does not fit in 32 bits.
TEST(Binarize, EmptyRectangleTouchesNoPicture) {
  const std::int32_t regions[][4] = {{5, 4, 0, 3}, {0, 3, 5, 4}, {INT_MAX, INT_MIN, 0, 0}};
  for (const auto& r : regions) {
    for (const MemoryPicture& picture : {MemoryPicture{}, MemoryPicture::notBitmap()}) {
      MemoryForm form;
      form.source = picture;
      form.work = picture;
      EXPECT_NO_THROW(morvask0(form, r[0], r[1], r[2], r[3], 0));
      EXPECT_TRUE(form.log.empty()) << "region " << r[0] << ".." << r[1] << " x " << r[2] << ".." << r[3];
      EXPECT_EQ(form.source.kind(), picture.kind());
      EXPECT_EQ(form.work.kind(), picture.kind());
    }
  }
}

// Unlike an empty rectangle, one that merely misses both pictures still fetches them, source
// before work, with the effects a fetch has.
TEST(Binarize, FetchesTheSourceFirstEvenForARectangleOutsideBoth) {
  MemoryForm form;
  morvask0(form, 1000, 1001, 1000, 1001, 0);
  EXPECT_EQ(form.log, (std::vector<std::string>{"source", "work"}));
  // Empty pictures became white bitmaps of the pane's size.
  EXPECT_EQ(form.source.width(), MemoryForm::paneWidth);
  EXPECT_EQ(form.work.height(), MemoryForm::paneHeight);
  EXPECT_EQ(form.work.pixel(0, 0), white);
}

// Level 255 is reached only by a full red byte, so black shows that the source was read as white;
// pixels treated as lying outside it would read -1 and come out white.
TEST(Binarize, EmptySourceReadsWhite) {
  MemoryForm form;
  form.work = MemoryPicture::bitmap(4, 4, marker);
  morvask0(form, 0, 3, 0, 3, 255);
  EXPECT_EQ(form.work.pixel(3, 3), black);
}

// Both pictures are fetched before the first write. A bad source therefore stops the call before
// the work picture is even asked for, and a bad work picture is noticed only after the source
// fetch.
TEST(Binarize, PictureThatIsNotABitmapFailsBeforeAnyWrite) {
  {
    MemoryForm form;
    form.source = MemoryPicture::notBitmap();
    form.work = MemoryPicture::bitmap(4, 4, marker);
    const MemoryPicture before = form.work;
    try {
      morvask0(form, 0, 3, 0, 3, 0);
      ADD_FAILURE() << "icon source did not throw";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap");
    }
    EXPECT_EQ(form.work, before);
    EXPECT_EQ(form.log, (std::vector<std::string>{"source"}));
  }
  {
    MemoryForm form;
    form.source = noise(4, 4, 5);
    form.work = MemoryPicture::notBitmap();
    EXPECT_THROW(morvask0(form, 0, 3, 0, 3, 0), std::runtime_error);
    EXPECT_EQ(form.log, (std::vector<std::string>{"source", "work"}));
  }
}

// Only 0 becomes 255; every other value tried, 7 and -1 included, becomes 0. The log must hold
// exactly one entry, so the colour is written once and no picture is fetched.
TEST(ObjectColour, ToggleSwitchesBetween0And255) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 255}, {255, 0}, {7, 0}, {-1, 0}};
  for (const auto& [before, after] : cases) {
    MemoryForm form;
    form.object = before;
    toggleObjectColour(form);
    EXPECT_EQ(form.object, after) << "from " << before;
    EXPECT_EQ(form.log, (std::vector<std::string>{"object=" + std::to_string(after)}));
  }
  // Two toggles lead back to 0 only from a start of 0, so this also pins the form's initial object
  // colour.
  MemoryForm form;
  toggleObjectColour(form);
  toggleObjectColour(form);
  EXPECT_EQ(form.object, 0);
}

}  // namespace
}  // namespace segmentation

namespace segmentation {
namespace {

// The first pass's counts taken a row at a time in the smooth threshold's
// sweep, which writes the region instead, against the first pass itself:
// regions past the source and past the work picture, cells starting at any
// bit of a 16-pixel group, levels that mark every pixel or none, and object
// colours whose grey reads back as neither colour or that count the pixels
// outside the work picture.
struct CountCase {
  const char* name;
  std::int32_t sourceWidth, sourceHeight, workWidth, workHeight;
  std::int32_t x1, y1, x2, y2;
  int n;
};

class FirstPassCountInSweep : public ::testing::TestWithParam<CountCase> {};

// The reference and the sweep each get their own work picture, because both write to it. The
// assertion on smoothWritesRegion keeps a case from being compared where the sweep would not write
// the region.
TEST_P(FirstPassCountInSweep, EqualsTheFirstPassCounts) {
  const CountCase& c = GetParam();
  const MemoryPicture source = testing::noise(c.sourceWidth, c.sourceHeight, 11);
  const CellGeometry cells = CellGeometry::of(c.x1, c.y1, c.x2, c.y2, c.n);
  ASSERT_TRUE(smoothWritesRegion(cells));
  for (const std::int32_t level : {-3, 0, 1, 77, 200, 255, 256, 400}) {
    for (const Colour objectColour : {0, 255, 7, foundation::invalidColour}) {
      MemoryPicture firstPass = MemoryPicture::bitmap(c.workWidth, c.workHeight);
      const CellCounts expected =
          binarizeAndCount(source.pixels(), firstPass.surface(0, 0), cells, level, objectColour);
      MemoryPicture swept = MemoryPicture::bitmap(c.workWidth, c.workHeight);
      const foundation::Surface work = swept.surface(0, 0);
      FirstPassCount count(source.pixels(), work, cells, level, objectColour);
      // These are the levels of the smooth threshold and stay at 128 throughout; the count must
      // follow only the level given to its constructor.
      const std::vector<std::int32_t> levels(static_cast<std::size_t>(cells.cellCount()), 128);
      binarizeSmoothly(source.pixels(), work, cells, levels, 0, [&](std::int64_t y, int band) { count.countRow(y, band); });
      ASSERT_EQ(count.counts(), expected) << "level " << level << ", object colour " << objectColour;
    }
  }
}

// The same counts from the histograms of the cells' parts, as the smooth
// path takes them, where every cell lies inside both pictures; elsewhere the
// count says it cannot take them so.
TEST_P(FirstPassCountInSweep, EqualsTheFirstPassCountsFromHistograms) {
  const CountCase& c = GetParam();
  const MemoryPicture source = testing::noise(c.sourceWidth, c.sourceHeight, 11);
  const CellGeometry cells = CellGeometry::of(c.x1, c.y1, c.x2, c.y2, c.n);
  // Last column covered by whole cells, leaving out the remainder strip. In the case "inside" the
  // cells are 22 wide, so it is 1 + 9 * 22 - 1 = 198, within a width of 203, although the region
  // itself ends at column 203, one past the picture. The sum is 64-bit so that it cannot overflow.
  const std::int64_t cellsRight = std::int64_t{c.x1} + std::int64_t{c.n} * cells.cw - 1;
  const std::int64_t cellsBottom = std::int64_t{c.y1} + std::int64_t{c.n} * cells.ch - 1;
  const bool inside = cellsRight < std::min(c.sourceWidth, c.workWidth) && cellsBottom < std::min(c.sourceHeight, c.workHeight);
  for (const std::int32_t level : {-3, 0, 1, 77, 200, 255, 256, 400}) {
    for (const Colour objectColour : {0, 255, 7, foundation::invalidColour}) {
      MemoryPicture firstPass = MemoryPicture::bitmap(c.workWidth, c.workHeight);
      const CellCounts expected =
          binarizeAndCount(source.pixels(), firstPass.surface(0, 0), cells, level, objectColour);
      for (const int parts : {1, 3}) {
        MemoryPicture work = MemoryPicture::bitmap(c.workWidth, c.workHeight);
        FirstPassCount count(source.pixels(), work.surface(0, 0), cells, level, objectColour);
        // The answer must be right in both directions; after a refusal there are no counts to
        // compare, so the case ends here.
        ASSERT_EQ(count.countsFromHistograms(), inside);
        if (!inside) continue;
        std::vector<std::int64_t> objects(static_cast<std::size_t>(cells.cellCount()), 0);
        std::mutex lock;
        forEachCellHistogram(source.pixels(), cells, parts, 4, [&](int r, int col, const Histogram& histogram) {
          const std::lock_guard held(lock);
          // r and col number the parts from 1 across the whole grid, so with 3 parts rows 4 to 6
          // all map to cell row 2. Nine parts then add to one element, which is why the sum is
          // taken under the lock.
          objects[static_cast<std::size_t>(cells.index((r - 1) / parts + 1, (col - 1) / parts + 1))] += count.reaching(histogram);
        });
        // Each cell's total is handed over once, after all its parts have been summed.
        for (int r = 1; r <= cells.n; ++r) {
          for (int col = 1; col <= cells.n; ++col) count.addObjects(r, col, objects[static_cast<std::size_t>(cells.index(r, col))]);
        }
        ASSERT_EQ(count.counts(), expected) << "level " << level << ", object colour " << objectColour << ", parts " << parts;
      }
    }
  }
}

// Three cases keep their cells inside both pictures and two do not, so both answers of
// countsFromHistograms occur. The names become part of the test names, so they must be unique and
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Regions, FirstPassCountInSweep,
    ::testing::Values(CountCase{"inside", 203, 151, 203, 151, 1, 1, 203, 151, 9},
                      CountCase{"odd_start_and_remainders", 203, 151, 203, 151, 5, 3, 190, 140, 7},
                      CountCase{"past_the_source", 150, 90, 170, 100, 5, 3, 200, 120, 9},
                      CountCase{"past_the_work_picture", 203, 151, 203, 151, 20, 10, 260, 200, 27},
                      // Large enough to be swept in several bands.
                      CountCase{"bands", 1103, 1001, 1103, 1001, 2, 1, 1103, 1001, 27}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace segmentation
