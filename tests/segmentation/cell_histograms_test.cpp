// The cells' parts' histograms of a banded sweep against each part's pixels
// counted one by one, the parts' bounds worked out from the rule's words, with
// bands that cut rows of cells and counters small enough to need their folds.
#include "segmentation/cell_histograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "pictures.h"
#include "segmentation/cell_histograms_sweep.h"
#include "tests/oracle/automatic_levels.h"

namespace segmentation {
namespace {

using namespace segmentation::testing;

struct Case {
  std::string name;
  std::int32_t width, height;
  std::int32_t x1, y1, x2, y2;
  int n;
  int bands;
  bool flat = false;  // one colour throughout, or else noise
  int parts = 1;      // a side of each cell
};

// The red components of part (r, c)'s pixels inside the picture, one by one.
Histogram plainHistogram(const MemoryPicture& source, const Case& k, int r, int c) {
  Histogram histogram{};
  const oracle::PlainCell cell =
      oracle::plainCell(k.x1, k.y1, k.x2, k.y2, k.n, (r - 1) / k.parts + 1, (c - 1) / k.parts + 1);
  const oracle::PlainSpan columns = oracle::plainPart(cell.left, cell.right, k.parts, (c - 1) % k.parts);
  const oracle::PlainSpan rows = oracle::plainPart(cell.top, cell.bottom, k.parts, (r - 1) % k.parts);
  const std::int64_t left = std::max<std::int64_t>(columns.first, 0);
  const std::int64_t right = std::min<std::int64_t>(columns.last, source.width() - 1);
  const std::int64_t top = std::max<std::int64_t>(rows.first, 0);
  const std::int64_t bottom = std::min<std::int64_t>(rows.last, source.height() - 1);
  for (std::int64_t y = top; y <= bottom; ++y) {
    for (std::int64_t x = left; x <= right; ++x) ++histogram[static_cast<std::size_t>(source.pixel(x, y) & 0xFF)];
  }
  return histogram;
}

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
      // Cells of 31 x 20 in three parts a side (10, 10 and 11 columns; 6, 7
      // and 7 rows), bands cutting rows of parts.
      {"cells_in_three_parts", 100, 70, 3, 5, 95, 64, 3, 4, false, 3},
      // Cells of 2 x 2 in three parts: some parts have no pixels.
      {"parts_without_pixels", 20, 20, 0, 0, 19, 19, 9, 2, false, 3},
      // Parts reaching past the picture, two a side, with small counters.
      {"parts_beyond_the_picture", 102, 40, -10, -10, 101 + 40, 39 + 30, 2, 3, true, 2},
  };
}

class CellHistograms : public ::testing::TestWithParam<Case> {};

// Each part with pixels in the picture once, with their histogram.
template <class Counter>
void expectPlainHistograms(const MemoryPicture& source, const Case& k) {
  const CellGeometry cells = CellGeometry::of(k.x1, k.y1, k.x2, k.y2, k.n);
  const int side = k.n * k.parts;
  const auto index = [&](int r, int c) { return static_cast<std::size_t>((r - 1) * side + (c - 1)); };
  std::vector<Histogram> found(static_cast<std::size_t>(side * side));
  std::vector<int> calls(found.size(), 0);
  std::mutex mutex;
  auto done = [&](int r, int c, const Histogram& histogram) {
    std::lock_guard lock(mutex);
    found[index(r, c)] = histogram;
    ++calls[index(r, c)];
  };
  if constexpr (std::is_same_v<Counter, std::uint32_t>) {
    forEachCellHistogram(source.pixels(), cells, k.parts, k.bands, done);
  } else {
    sweep::forEachCellHistogram<Counter>(source.pixels(), cells, k.parts, k.bands, done);
  }
  for (int r = 1; r <= side; ++r) {
    for (int c = 1; c <= side; ++c) {
      const Histogram expected = plainHistogram(source, k, r, c);
      const bool hasPixels = std::any_of(expected.begin(), expected.end(), [](std::int64_t n) { return n > 0; });
      ASSERT_EQ(calls[index(r, c)], hasPixels ? 1 : 0) << "part (" << r << ", " << c << ")";
      if (hasPixels) {
        ASSERT_EQ(found[index(r, c)], expected) << "part (" << r << ", " << c << ")";
      }
    }
  }
}

TEST_P(CellHistograms, MatchEachCellsPixels) {
  const Case& c = GetParam();
  const MemoryPicture source =
      c.flat ? MemoryPicture::bitmap(c.width, c.height, withRed(200)) : noise(c.width, c.height, 7);
  expectPlainHistograms<std::uint32_t>(source, c);
  expectPlainHistograms<std::uint8_t>(source, c);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, CellHistograms, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace segmentation
