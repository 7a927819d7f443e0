// The smooth threshold against a plain working of bilinear interpolation
// between cell centres, pixel by pixel, on a table of regions and levels.
#include "segmentation/smooth_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "pictures.h"
#include "segmentation/colour.h"
#include "tests/oracle/automatic_levels.h"

namespace segmentation {
namespace {

using foundation::Colour;
using namespace segmentation::testing;

// Between which two centres (doubled coordinates) a doubled coordinate lies,
// found by looking at every centre; the same centre twice beyond the outer ones.
struct Neighbours {
  int lower, upper;           // cell numbers
  std::int64_t toLower, toUpper;  // doubled distances
};
Neighbours neighbours(std::int64_t doubled, const std::vector<std::int64_t>& centres) {
  int lower = 0, upper = 0;
  for (std::size_t i = 0; i < centres.size(); ++i) {
    if (centres[i] <= doubled) lower = static_cast<int>(i) + 1;
    if (upper == 0 && centres[i] >= doubled) upper = static_cast<int>(i) + 1;
  }
  if (lower == 0) lower = upper;
  if (upper == 0) upper = lower;
  return {lower, upper, doubled - centres[static_cast<std::size_t>(lower - 1)],
          centres[static_cast<std::size_t>(upper - 1)] - doubled};
}

// Whether intensity i reaches the interpolated level: i >= sum of w * level /
// sum of w, weights the distances to the opposite centre.
struct DoubledCentres {
  std::vector<std::int64_t> across, down;
  // Each centre at (left + right) / 2 of its cell, the cells' bounds by the
  // rule's words.
  explicit DoubledCentres(const CellGeometry& cells) {
    for (int k = 1; k <= cells.n; ++k) {
      const oracle::PlainCell cell = oracle::plainCell(cells.x1, cells.y1, cells.x2, cells.y2, cells.n, k, k);
      across.push_back(cell.left + cell.right);
      down.push_back(cell.top + cell.bottom);
    }
  }
};
bool reaches(std::int64_t i, const CellGeometry& cells, const DoubledCentres& centres,
             const std::vector<std::int32_t>& levels, std::int64_t x, std::int64_t y) {
  const std::vector<std::int64_t>& across = centres.across;
  const std::vector<std::int64_t>& down = centres.down;
  const Neighbours h = neighbours(2 * x, across);
  const Neighbours v = neighbours(2 * y, down);
  auto level = [&](int r, int c) {
    return std::int64_t{std::clamp(levels[static_cast<std::size_t>(cells.index(r, c))], -1, 256)};
  };
  // One centre (or two at the same place) in a direction: all weight on it.
  const std::int64_t hl = h.lower == h.upper ? 1 : h.toUpper, hu = h.lower == h.upper ? 0 : h.toLower;
  const std::int64_t vl = v.lower == v.upper ? 1 : v.toUpper, vu = v.lower == v.upper ? 0 : v.toLower;
  const std::int64_t sum = vl * (hl * level(v.lower, h.lower) + hu * level(v.lower, h.upper)) +
                           vu * (hl * level(v.upper, h.lower) + hu * level(v.upper, h.upper));
  return i * (hl + hu) * (vl + vu) >= sum;
}

struct Case {
  std::string name;
  std::int32_t width, height;
  std::int32_t x1, y1, x2, y2;
  int n;
  std::function<std::int32_t(int r, int c)> level;
  Colour objectColour;
  std::int32_t sourceWidth = 0;  // 0: the work picture's; narrower leaves pixels outside the source
  // Red bytes only from..to, near the levels, so that a threshold that moves
  // by one pixel shows; none: every value.
  std::optional<std::pair<std::int32_t, std::int32_t>> reds = std::nullopt;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
  auto ramp = [](int r, int c) { return 40 + 17 * c + 9 * r; };
  return {
      {"cells_with_remainder_strips", 103, 95, 1, 1, 102, 94, 9, ramp, 0},
      {"white_objects", 103, 95, 1, 1, 102, 94, 9, ramp, 255},
      {"finer_grid", 120, 90, 3, 2, 118, 88, 27, [](int r, int c) { return (r * 31 + c * 57) % 256; }, 0},
      {"one_cell", 40, 30, 1, 1, 40, 30, 1, [](int, int) { return 128; }, 0},
      {"even_cells_centre_between_pixels", 64, 64, 0, 0, 63, 63, 8, ramp, 0},
      {"levels_beyond_the_byte", 90, 90, 1, 1, 90, 90, 3,
       [](int r, int c) { return (r + c) % 2 == 0 ? 100000 : -7000; }, 0},
      {"region_beyond_the_picture", 50, 40, -20, -10, 80, 70, 9, ramp, 0},
      // Enough pixels for the stores that pass the cache, rows of odd length.
      {"large_enough_to_stream", 1203, 1001, 2, 1, 1201, 1000, 9, ramp, 255},
      // Cells of 2048 x 2048, whose weighted sums outgrow 32 bits; the
      // picture lies around the last centres.
      {"sums_beyond_32_bits", 300, 300, -3000, -3000, 1095, 1095, 2,
       [](int r, int c) { return r == c ? 30 : 220; }, 0},
      // Levels that change slowly: long runs of pixels share one threshold,
      // rising and falling; the right part of the work picture lies beyond
      // the source.
      {"gentle_slopes", 600, 400, 1, 1, 600, 400, 3, [](int r, int c) { return 100 + (r * 7 + c * 5) % 9; }, 0, 540},
      {"gentle_slopes_near_zero", 600, 400, 1, 1, 600, 400, 3, [](int r, int c) { return (r + c) % 3 - 1; }, 255,
       560},
      {"steep_slopes_beyond_the_source", 200, 100, 0, 0, 199, 99, 4, [](int r, int c) { return (r * c) % 2 * 250; }, 0,
       150},
      // Runs of 20 pixels and more, rising and falling, over reds that make
      // every run's first and last pixel count.
      {"long_runs_near_their_levels", 900, 300, 1, 1, 900, 300, 3,
       [](int r, int c) { return 100 + 15 * ((r + c) % 3); }, 0, 0, std::pair{95, 135}},
  };
}

class SmoothThreshold : public ::testing::TestWithParam<Case> {};

TEST_P(SmoothThreshold, MatchesThePlainInterpolation) {
  const Case& c = GetParam();
  MemoryPicture source = noise(c.sourceWidth > 0 ? c.sourceWidth : c.width, c.height, 5);
  if (c.reds) {
    const auto [from, to] = *c.reds;
    for (std::int32_t y = 0; y < source.height(); ++y) {
      for (std::int32_t x = 0; x < source.width(); ++x) {
        const Colour colour = source.pixel(x, y);
        source.setPixel(x, y, (colour & ~0xFF) | (from + (colour & 0xFF) % (to - from + 1)));
      }
    }
  }
  MemoryPicture work = MemoryPicture::bitmap(c.width, c.height, marker);
  const CellGeometry cells = CellGeometry::of(c.x1, c.y1, c.x2, c.y2, c.n);
  std::vector<std::int32_t> levels;
  for (int r = 1; r <= c.n; ++r) {
    for (int col = 1; col <= c.n; ++col) levels.push_back(c.level(r, col));
  }
  binarizeSmoothly(source.pixels(), work.surface(0, 0), cells, levels, c.objectColour);
  const Colour object = grey(c.objectColour), background = grey(backgroundColour(c.objectColour));
  const DoubledCentres centres(cells);
  for (std::int32_t y = 0; y < c.height; ++y) {
    for (std::int32_t x = 0; x < c.width; ++x) {
      const bool inRegion = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
      const Colour expected =
          !inRegion ? marker
                    : (reaches(intensity(source.pixel(x, y)), cells, centres, levels, x, y) ? object : background);
      ASSERT_EQ(work.pixel(x, y), expected) << describe(work, x, y);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Regions, SmoothThreshold, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// At a cell's centre the level is the cell's own; between two centres it
// goes from one to the other in equal steps.
TEST(SmoothThreshold, CentresKeepTheirCellsLevelAndLevelsStepEvenlyBetween) {
  const CellGeometry cells = CellGeometry::of(0, 0, 44, 44, 9);  // cells of 5, centres at 2, 7, 12, ...
  std::vector<std::int32_t> levels(81, 100);
  levels[static_cast<std::size_t>(cells.index(3, 3))] = 141;  // centre (12, 12)
  struct Probe {
    std::int32_t x, y, red;
    bool object;
  };
  const Probe probes[] = {
      {12, 12, 141, true}, {12, 12, 140, false},  // the centre: 141
      {7, 12, 100, true},  {7, 12, 99, false},    // the next centre: 100
      {17, 17, 100, true}, {17, 17, 99, false},   // a diagonal neighbour's centre
      {13, 12, 133, true}, {13, 12, 132, false},  // 141 - 41 / 5 = 132.8
      {14, 12, 125, true}, {14, 12, 124, false},  // 141 - 41 * 2 / 5 = 124.6
      {15, 12, 117, true}, {15, 12, 116, false},  // 141 - 41 * 3 / 5 = 116.4
      {14, 14, 115, true}, {14, 14, 114, false},  // 100 + 41 * 9 / 25 = 114.76, between four centres
  };
  for (const Probe& p : probes) {
    MemoryPicture source = MemoryPicture::bitmap(45, 45, withRed(0));
    source.setPixel(p.x, p.y, withRed(p.red));
    MemoryPicture work = MemoryPicture::bitmap(45, 45, marker);
    binarizeSmoothly(source.pixels(), work.surface(0, 0), cells, levels, 0);
    EXPECT_EQ(work.pixel(p.x, p.y), p.object ? black : white) << p.x << ", " << p.y << " red " << p.red;
  }
}

TEST(SmoothThreshold, RefusesCellsBeyondExactArithmetic) {
  MemoryPicture source = MemoryPicture::bitmap(4, 4);
  MemoryPicture work = MemoryPicture::bitmap(4, 4, marker);
  const CellGeometry cells = CellGeometry::of(1, 1, 2 * maxSmoothCellSide + 2, 20, 2);
  const std::vector<std::int32_t> levels(4, 10);
  EXPECT_THROW(binarizeSmoothly(source.pixels(), work.surface(0, 0), cells, levels, 0), std::runtime_error);
  EXPECT_EQ(work.pixel(1, 1), marker) << "nothing written";
}

}  // namespace
}  // namespace segmentation
