// The cells' histograms of a banded sweep against each cell's pixels counted
// one by one, with bands that cut rows of cells and counters small enough to
// need their folds.
#include "segmentation/cell_histograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pictures.h"

namespace segmentation {
namespace {

using namespace segmentation::testing;

// The red components of the cell's pixels inside the picture, one by one.
Histogram plainHistogram(const MemoryPicture& source, const CellGeometry& cells, int r, int c) {
  Histogram histogram{};
  const std::int64_t left = std::max<std::int64_t>(cells.left(c), 0);
  const std::int64_t right = std::min<std::int64_t>(cells.right(c), source.width() - 1);
  const std::int64_t top = std::max<std::int64_t>(cells.top(r), 0);
  const std::int64_t bottom = std::min<std::int64_t>(cells.bottom(r), source.height() - 1);
  for (std::int64_t y = top; y <= bottom; ++y) {
    for (std::int64_t x = left; x <= right; ++x) ++histogram[static_cast<std::size_t>(source.pixel(x, y) & 0xFF)];
  }
  return histogram;
}

struct Case {
  std::string name;
  std::int32_t width, height;
  std::int32_t x1, y1, x2, y2;
  int n;
  int bands;
  bool flat = false;  // one colour throughout, or else noise
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
  return {
      // Rows of cells 6 high, bands of 13 and 14 rows.
      {"bands_cut_rows_of_cells", 97, 61, 1, 1, 95, 60, 9, 4},
      // Rows of cells 20 high, bands of 6: some bands lie within one row of cells.
      {"bands_within_a_row_of_cells", 50, 60, 0, 0, 49, 59, 3, 10},
      {"more_bands_than_rows", 40, 30, 0, 0, 39, 29, 9, 64},
      {"cells_of_one_pixel", 110, 105, 3, 2, 101, 100, 99, 7},
      {"fine_grid_beyond_the_picture", 120, 90, -50, -40, 149, 157, 99, 3},
      // Cells reaching from far before the picture into it.
      {"cells_from_far_outside", 64, 64, -2147483000, -2147483000, 63, 63, 2, 2},
      // A region whose width wrapped: its cells lie past the 32-bit range, none in the picture.
      {"cells_wrapped_past_the_32_bit_range", 64, 64, 2147483000, 0, -2147483000, 63, 3, 2},
      // 102 columns of one colour, taken in turn by two tallies: a uint8_t
      // counter takes 51 a row and is full after 5 rows, so the folds come
      // every 5 rows and no later.
      {"counters_full_after_five_rows", 102, 23, 0, 0, 101, 22, 1, 1, true},
      {"counters_full_in_two_bands", 102, 40, 0, 0, 101, 39, 1, 2, true},
  };
}

class CellHistograms : public ::testing::TestWithParam<Case> {};

// Each cell with pixels in the picture once, with their histogram.
template <class Counter>
void expectPlainHistograms(const MemoryPicture& source, const CellGeometry& cells, int bands) {
  std::vector<Histogram> found(static_cast<std::size_t>(cells.cellCount()));
  std::vector<int> calls(static_cast<std::size_t>(cells.cellCount()), 0);
  std::mutex mutex;
  forEachCellHistogram<Counter>(source.pixels(), cells, bands, [&](int r, int c, const Histogram& histogram) {
    std::lock_guard lock(mutex);
    found[static_cast<std::size_t>(cells.index(r, c))] = histogram;
    ++calls[static_cast<std::size_t>(cells.index(r, c))];
  });
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      const auto k = static_cast<std::size_t>(cells.index(r, c));
      const Histogram expected = plainHistogram(source, cells, r, c);
      const bool hasPixels = std::any_of(expected.begin(), expected.end(), [](std::int64_t n) { return n > 0; });
      ASSERT_EQ(calls[k], hasPixels ? 1 : 0) << "cell (" << r << ", " << c << ")";
      if (hasPixels) {
        ASSERT_EQ(found[k], expected) << "cell (" << r << ", " << c << ")";
      }
    }
  }
}

TEST_P(CellHistograms, MatchEachCellsPixels) {
  const Case& c = GetParam();
  const MemoryPicture source =
      c.flat ? MemoryPicture::bitmap(c.width, c.height, withRed(200)) : noise(c.width, c.height, 7);
  const CellGeometry cells = CellGeometry::of(c.x1, c.y1, c.x2, c.y2, c.n);
  expectPlainHistograms<std::uint32_t>(source, cells, c.bands);
  expectPlainHistograms<std::uint8_t>(source, cells, c.bands);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, CellHistograms, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace segmentation
