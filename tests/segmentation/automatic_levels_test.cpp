// The automatic cell levels against a plain working of the rule (every level
// tried, each pixel of the cell put into its class one by one), and against
// levels worked out by hand for a few grids.
#include "segmentation/automatic_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pictures.h"
#include "segmentation/colour.h"
#include "tests/oracle/automatic_levels.h"

namespace segmentation {
namespace {

using namespace segmentation::testing;

// A cell's deterministic pseudo-noise in -range..range.
int jitter(std::int32_t x, std::int32_t y, int range) {
  std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  v ^= v >> 15;
  return static_cast<int>(v % static_cast<std::uint32_t>(2 * range + 1)) - range;
}

struct Expected {
  int row, column;
  std::int32_t level;  // or darkest: the cell's darkest intensity, kept as paper
};
constexpr std::int32_t darkest = -1000;

struct Case {
  std::string name;
  std::int32_t width, height;
  std::function<int(std::int32_t x, std::int32_t y)> red;  // the source's red component
  std::int32_t x1, y1, x2, y2;
  int n;
  std::vector<Expected> expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Strokes one pixel wide, every fourth column: a quarter of the pixels are ink.
int strokes(std::int32_t x, int ink, int paper) { return x % 4 == 0 ? ink : paper; }

std::vector<Case> cases() {
  return {
      // Ink 40 and paper 200, nothing between: every level from 41 to 200
      // splits them alike, and the middle one is taken.
      {"two_clear_classes", 90, 90, [](auto x, auto) { return strokes(x, 40, 200); }, 1, 1, 90, 90, 9,
       {{1, 1, 120}, {9, 9, 120}, {5, 3, 120}}},
      // Noisy ink and paper of low contrast.
      {"noisy_low_contrast", 90, 90, [](auto x, auto y) { return strokes(x, 150, 190) + jitter(x, y, 6); }, 1, 1,
       90, 90, 9, {}},
      // Paper with noise only: Otsu would split the noise in halves.
      {"one_class_only", 90, 90, [](auto x, auto y) { return 210 + jitter(x, y, 12); }, 1, 1, 90, 90, 9,
       {{1, 1, darkest}, {4, 7, darkest}, {9, 9, darkest}}},
      // Shading across a cell: Otsu splits the ramp, no text; each cell takes
      // the darkest pixel of its own and its neighbours' (columns 71..90 for
      // the last column).
      {"shaded_paper", 90, 90, [](auto x, auto) { return 120 + x; }, 1, 1, 90, 90, 9, {{1, 1, 121}, {5, 9, 191}}},
      {"flat_cells", 45, 45, [](auto, auto) { return 128; }, 1, 1, 45, 45, 9, {{1, 1, 128}, {9, 9, 128}}},
      // Dark and light halves far apart for their spread: ink, however much.
      {"dark_half", 90, 90, [](auto x, auto) { return x % 2 == 0 ? 40 : 200; }, 1, 1, 90, 90, 9, {{3, 3, 120}}},
      // A contrast below the minimum gap.
      {"faint_strokes", 90, 90, [](auto x, auto) { return strokes(x, 196, 200); }, 1, 1, 90, 90, 9,
       {{3, 3, 196}}},
      // Cells of one pixel: a single intensity each, no text; each takes the
      // lowest of its 3 x 3 (cell (5, 5) is pixel 4, 4: that of 3, 3).
      {"cells_of_one_pixel", 9, 9, [](auto x, auto y) { return (x * 37 + y * 11) % 256; }, 0, 0, 8, 8, 9,
       {{1, 1, 0}, {5, 5, 3 * 37 + 3 * 11}}},
      // Ink only in the remainder strip (columns 100..105, rows 100..105 of a
      // region 105 wide and high): read as parts, the strips hold text, so
      // their darkest does not count, and the cells keep 220.
      {"ink_in_the_remainder_strip", 106, 106,
       [](auto x, auto y) { return x >= 100 || y >= 100 ? strokes(x, 30, 220) : 220; }, 1, 1, 105, 105, 9,
       {{1, 9, 220}, {9, 1, 220}, {9, 9, 220}}},
      // Paper of 220 with a gutter in the strips (columns 100..105, rows
      // 100..105): 100, no text, which the cells beside them count as their
      // darkest, and their neighbours take from them; the cells further off
      // keep 220.
      {"gutter_in_the_remainder_strip", 106, 106, [](auto x, auto y) { return x >= 100 || y >= 100 ? 100 : 220; },
       1, 1, 105, 105, 9, {{1, 9, 100}, {9, 1, 100}, {9, 9, 100}, {4, 8, 100}, {8, 4, 100}, {7, 7, 220}}},
      // Strokes in the left part only; the region reaches far past the
      // picture's right and lower edges, whose cells have no pixel in it.
      {"region_beyond_the_picture", 60, 60, [](auto x, auto) { return strokes(x, 50, 230); }, -30, -30, 149, 149,
       9, {{1, 1, 0}, {3, 3, 140}, {9, 9, 0}, {4, 9, 0}}},  // 0: no pixel in the picture
      // A finer grid.
      {"finer_grid", 100, 100, [](auto x, auto y) { return x < 50 ? strokes(x, 60, 200) : 200 + jitter(x, y, 3); },
       1, 1, 99, 99, 11, {{1, 1, 130}, {11, 11, darkest}}},
      // The finest grid, cells of one pixel inside the picture and beyond it:
      // each cell with a pixel the lowest of its 3 x 3 that have one (cell
      // (14, 94) is pixel 89, 10, beside column 90 beyond the picture: that of
      // 88, 9).
      {"cells_of_one_pixel_on_the_finest_grid", 90, 95, [](auto x, auto y) { return (x * 37 + y * 11) % 256; }, -4,
       -3, 94, 95, 99, {{1, 1, 0}, {6, 7, 1 * 37 + 1 * 11}, {9, 99, 0}, {14, 94, (88 * 37 + 9 * 11) % 256}}},  // 0: no pixel in the picture
      // Three neighbouring levels of a palette across a shaded corner, 17
      // apart (40 %, 50 % and 10 % of each cell), no spread within them: the
      // classes lie about one step apart, no ink.
      {"levels_of_a_palette", 90, 90, [](auto x, auto) { return x % 10 < 4 ? 100 : x % 10 < 9 ? 117 : 134; }, 1, 1,
       90, 90, 9, {{1, 1, darkest}, {9, 9, darkest}}},
      // Sixteen greys: ink 34 with its edges at 51 to 119, on paper 204 to
      // 238 (a mean step of 17), far more than four steps apart.
      {"text_in_sixteen_greys", 90, 90,
       [](auto x, auto y) { return x % 8 == 0 ? 34 : x % 8 == 1 ? 51 + 17 * (y % 5) : 204 + 17 * (y % 3); }, 1, 1,
       90, 90, 9, {}},
      // Two intensities only, as an already black and white page: text.
      {"black_and_white", 90, 90, [](auto x, auto) { return strokes(x, 0, 255); }, 1, 1, 90, 90, 9, {{4, 4, 128}}},
      // 3 x 3 cells of 30 x 30 (columns 1..30, 31..60, 61..90): text in the
      // left column (ink 40, paper 200: level 120), paper of 205 to 215 in the
      // others; the middle column's cells take their text neighbours' 120,
      // below their darkest pixel, the right column keeps its darkest.
      {"paper_next_to_text", 91, 91,
       [](auto x, auto y) { return x <= 30 ? strokes(x, 40, 200) : 210 + jitter(x, y, 5); }, 1, 1, 90, 90, 3,
       {{1, 1, 120}, {2, 1, 120}, {1, 2, 120}, {2, 2, 120}, {3, 2, 120}, {2, 3, darkest}}},
      // 4 x 4 cells of 25 x 25 from (5, 5): cell (2, 3) holds columns 55..79 and
      // rows 30..54, the only ones with ink; its neighbours (1..3, 2..4) take its
      // level, the cells further off their darkest.
      {"one_cell_of_text_on_a_four_grid", 110, 110,
       [](auto x, auto y) { return x >= 55 && x <= 79 && y >= 30 && y <= 54 ? strokes(x, 60, 180) : 180; }, 5, 5,
       104, 104, 4, {{2, 3, 120}, {1, 2, 120}, {3, 4, 120}, {1, 1, 180}, {4, 4, 180}, {2, 1, 180}}},
      // One cell of 120 x 120, read in parts of 40 columns: text on paper 200
      // in columns 0..79, a shadow in 80..119 with ink 15 on paper 80. Otsu's
      // level of the whole cell, 140, would ink the shadow; the shadow's
      // part bounds it at its paper, 80.
      {"shadow_narrower_than_a_cell", 120, 120, [](auto x, auto) { return x < 80 ? strokes(x, 40, 200) : strokes(x, 15, 80); },
       0, 0, 119, 119, 1, {{1, 1, 80}}},
      // 3 x 3 cells of 30: text (ink 40, paper 200, each give or take 2) in
      // the left and right columns, marks of 170 in the middle one: their
      // contrast, 0.15, is less than a quarter of their neighbours' 0.8, so
      // they hold no text and take the neighbours' level, (43 + 198) / 2.
      {"faint_marks_beside_text", 90, 90,
       [](auto x, auto y) { return strokes(x, x > 30 && x <= 60 ? 170 : 40, 200) + jitter(x, y, 2); }, 1, 1, 90, 90, 3,
       {{1, 1, 120}, {2, 2, 120}, {3, 3, 120}}},
      // One cell of 120 x 120 in parts of 40 columns: text (ink 40, paper 200)
      // in columns 40..119 beside a gutter's flat paper of 90 in 0..39, which
      // holds no text. Otsu's 120 would ink the gutter; its floor, 90, lies
      // above the ink's mean, 40, and bounds the level.
      {"gutter_beside_text", 120, 120, [](auto x, auto) { return x < 40 ? 90 : strokes(x, 40, 200); }, 0, 0, 119,
       119, 1, {{1, 1, 90}}},
      // The same with the part without text at 30, darker than the ink: no
      // level keeps both, and the text keeps its ink.
      {"darker_than_the_ink_beside_text", 120, 120, [](auto x, auto) { return x < 40 ? 30 : strokes(x, 40, 200); },
       0, 0, 119, 119, 1, {{1, 1, 120}}},
      // Paper 235 with noise of up to 50 either way, a fifth of it clipped at
      // 255: Otsu's darker class, 39 % of the part, is 48 % of the pixels
      // below 255, and lies 3.2 within-class deviations from the lighter one,
      // fewer than 4: no text.
      {"noise_clipped_at_white", 40, 40,
       [](auto x, auto y) { return std::min(255, 235 + jitter(x, y, 25) + jitter(y + 101, x + 57, 25)); }, 0, 0, 39,
       39, 1, {{1, 1, darkest}}},
      // One cell of 120 x 120: faint ink of 100 every eighth column on paper
      // spread evenly over 120..160. Otsu's level, 132, lies within the
      // paper's spread; the two classes fit best split at 120, where all the
      // paper is paper.
      {"faint_ink_on_spread_paper", 120, 120, [](auto x, auto y) { return x % 8 == 0 ? 100 : 120 + (x + 7 * y) % 41; },
       0, 0, 119, 119, 1, {{1, 1, 120}}},
      {"region_too_narrow_for_cells", 20, 20, [](auto x, auto) { return strokes(x, 40, 200); }, 1, 1, 8, 20, 9,
       {{1, 1, 0}}},  // no cell has pixels
  };
}

class AutomaticLevels : public ::testing::TestWithParam<Case> {};

TEST_P(AutomaticLevels, MatchThePlainRule) {
  const Case& c = GetParam();
  const MemoryPicture source =
      paint(c.width, c.height, [&](std::int32_t x, std::int32_t y) { return withRed(std::clamp(c.red(x, y), 0, 255)); });
  const std::vector<std::int32_t> levels = automaticLevels(source.pixels(), CellGeometry::of(c.x1, c.y1, c.x2, c.y2, c.n));
  ASSERT_EQ(levels.size(), static_cast<std::size_t>(c.n * c.n));
  auto red = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < c.width && y < c.height ? std::clamp(c.red(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)), 0, 255) : -1;
  };
  EXPECT_EQ(levels, oracle::plainAutomaticLevels(red, c.x1, c.y1, c.x2, c.y2, c.n));
  for (const Expected& e : c.expected) {
    std::int32_t expected = e.level;
    if (expected == darkest) {
      const oracle::PlainCell cell = oracle::plainCell(c.x1, c.y1, c.x2, c.y2, c.n, e.row, e.column);
      expected = 255;
      for (std::int64_t y = cell.top; y <= cell.bottom; ++y) {
        for (std::int64_t x = cell.left; x <= cell.right; ++x) {
          if (red(x, y) >= 0) expected = std::min(expected, red(x, y));
        }
      }
    }
    EXPECT_EQ(levels[static_cast<std::size_t>((e.row - 1) * c.n + (e.column - 1))], expected)
        << "cell (" << e.row << ", " << e.column << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, AutomaticLevels, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace segmentation
