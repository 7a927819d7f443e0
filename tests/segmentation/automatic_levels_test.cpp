// The automatic cell levels against a plain working of Otsu's rule: every
// level tried, each pixel of the cell put into its class one by one.
#include "segmentation/automatic_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pictures.h"
#include "segmentation/colour.h"

namespace segmentation {
namespace {

using namespace segmentation::testing;

// The level of one cell from its pixels' intensities: the level below which
// the darker class lies that best separates the two classes (the middle one
// of equally good levels), or the darkest intensity for a cell without text.
std::int32_t plainLevel(const std::vector<int>& values) {
  if (values.empty()) return 0;
  const int darkest = *std::min_element(values.begin(), values.end());
  double best = 0;
  std::vector<int> bestLevels;
  for (int level = 1; level <= 255; ++level) {
    double dark = 0, light = 0, darkSum = 0, lightSum = 0;
    for (int v : values) {
      (v < level ? dark : light) += 1;
      (v < level ? darkSum : lightSum) += v;
    }
    if (dark == 0 || light == 0) continue;
    const double gap = lightSum / light - darkSum / dark;
    const double between = dark * light * gap * gap;
    if (between > best) {
      best = between;
      bestLevels = {level};
    } else if (between == best && !bestLevels.empty()) {
      bestLevels.push_back(level);
    }
  }
  if (bestLevels.empty()) return darkest;
  const int level = bestLevels.front();
  // The two classes at the best level, each with its mean and spread.
  double dark = 0, light = 0, darkSum = 0, lightSum = 0;
  for (int v : values) {
    (v < level ? dark : light) += 1;
    (v < level ? darkSum : lightSum) += v;
  }
  const double darkMean = darkSum / dark, lightMean = lightSum / light;
  double within = 0;
  for (int v : values) within += (v - (v < level ? darkMean : lightMean)) * (v - (v < level ? darkMean : lightMean));
  within /= static_cast<double>(values.size());
  const double gap = lightMean - darkMean;
  if (gap < 8.0) return darkest;
  if (dark > 0.3 * static_cast<double>(values.size()) && gap < 4.0 * std::sqrt(within)) return darkest;
  return (bestLevels.front() + bestLevels.back()) / 2;
}

std::vector<std::int32_t> plainLevels(const MemoryPicture& source, const CellGeometry& cells) {
  std::vector<std::int32_t> levels;
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      std::vector<int> values;
      for (std::int64_t y = cells.top(r); y <= cells.bottom(r); ++y) {
        for (std::int64_t x = cells.left(c); x <= cells.right(c); ++x) {
          const foundation::Colour colour = source.pixel(x, y);
          if (colour != foundation::invalidColour) values.push_back(colour & 0xFF);
        }
      }
      levels.push_back(plainLevel(values));
    }
  }
  return levels;
}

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
      // Shading across a cell: Otsu splits the ramp.
      {"shaded_paper", 90, 90, [](auto x, auto) { return 120 + x; }, 1, 1, 90, 90, 9, {{1, 1, 121}, {5, 9, 201}}},
      {"flat_cells", 45, 45, [](auto, auto) { return 128; }, 1, 1, 45, 45, 9, {{1, 1, 128}, {9, 9, 128}}},
      // Dark and light halves far apart for their spread: ink, however much.
      {"dark_half", 90, 90, [](auto x, auto) { return x % 2 == 0 ? 40 : 200; }, 1, 1, 90, 90, 9, {{3, 3, 120}}},
      // A contrast below the minimum gap.
      {"faint_strokes", 90, 90, [](auto x, auto) { return strokes(x, 196, 200); }, 1, 1, 90, 90, 9,
       {{3, 3, 196}}},
      // Cells of one pixel: a single intensity each.
      {"cells_of_one_pixel", 9, 9, [](auto x, auto y) { return (x * 37 + y * 11) % 256; }, 0, 0, 8, 8, 9,
       {{1, 1, 0}, {5, 5, (4 * 37 + 4 * 11) % 256}}},
      // Ink only in the remainder strip (columns 100..104, rows 100..104 of a
      // region 105 wide and high): no cell sees it.
      {"ink_in_the_remainder_strip", 106, 106,
       [](auto x, auto y) { return x >= 100 || y >= 100 ? strokes(x, 30, 220) : 220; }, 1, 1, 105, 105, 9,
       {{1, 9, 220}, {9, 1, 220}, {9, 9, 220}}},
      // Strokes in the left part only; the region reaches far past the
      // picture's right and lower edges, whose cells have no pixel in it.
      {"region_beyond_the_picture", 60, 60, [](auto x, auto) { return strokes(x, 50, 230); }, -30, -30, 149, 149,
       9, {{1, 1, 0}, {3, 3, 140}, {9, 9, 0}, {4, 9, 0}}},  // 0: no pixel in the picture
      // A finer grid.
      {"finer_grid", 100, 100, [](auto x, auto y) { return x < 50 ? strokes(x, 60, 200) : 200 + jitter(x, y, 3); },
       1, 1, 99, 99, 11, {{1, 1, 130}, {11, 11, darkest}}},
      // The finest grid, cells of one pixel inside the picture and beyond it.
      {"cells_of_one_pixel_on_the_finest_grid", 90, 95, [](auto x, auto y) { return (x * 37 + y * 11) % 256; }, -4,
       -3, 94, 95, 99, {{1, 1, 0}, {6, 7, 2 * 37 + 2 * 11}, {9, 99, 0}}},  // 0: no pixel in the picture
      {"region_too_narrow_for_cells", 20, 20, [](auto x, auto) { return strokes(x, 40, 200); }, 1, 1, 8, 20, 9,
       {{1, 1, 0}}},  // no cell has pixels
  };
}

class AutomaticLevels : public ::testing::TestWithParam<Case> {};

TEST_P(AutomaticLevels, MatchThePlainRule) {
  const Case& c = GetParam();
  const MemoryPicture source =
      paint(c.width, c.height, [&](std::int32_t x, std::int32_t y) { return withRed(std::clamp(c.red(x, y), 0, 255)); });
  const CellGeometry cells = CellGeometry::of(c.x1, c.y1, c.x2, c.y2, c.n);
  const std::vector<std::int32_t> levels = automaticLevels(source.pixels(), cells);
  ASSERT_EQ(levels.size(), static_cast<std::size_t>(c.n * c.n));
  if (cells.cellsEmpty()) {
    for (std::int32_t level : levels) EXPECT_EQ(level, 0);
  } else {
    EXPECT_EQ(levels, plainLevels(source, cells));
  }
  for (const Expected& e : c.expected) {
    std::int32_t expected = e.level;
    if (expected == darkest) {
      expected = 255;
      for (std::int64_t y = cells.top(e.row); y <= cells.bottom(e.row); ++y) {
        for (std::int64_t x = cells.left(e.column); x <= cells.right(e.column); ++x) {
          if (source.pixel(x, y) != foundation::invalidColour) expected = std::min(expected, intensity(source.pixel(x, y)));
        }
      }
    }
    EXPECT_EQ(levels[static_cast<std::size_t>(cells.index(e.row, e.column))], expected)
        << "cell (" << e.row << ", " << e.column << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, AutomaticLevels, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace segmentation
