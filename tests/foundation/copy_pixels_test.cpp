/*
 * Checks copyPixels against a word-by-word reference. Two buffers get different patterns, the
 * destination is saved beforehand, and afterwards its words must equal either the source's word or
 * the saved one. One group varies sizes and strides, one counts the calls made to the row
 * callback, and one limits the copy to an area. Pixels owns the words its surfaces point into, so
 * it must outlive the copy.
 */
#include "foundation/copy_pixels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace foundation {
namespace {

// Pixels in plain memory with a stride that may leave padding after each row.
struct Pixels {
  std::int32_t width, height;
  std::ptrdiff_t stride;
  std::vector<PixelWord> words;

  Pixels(std::int32_t w, std::int32_t h, std::ptrdiff_t s, PixelWord seed)
      : width(w), height(h), stride(s), words(static_cast<std::size_t>(s * h)) {
    // The multiplier is odd, so with 32-bit words no value repeats within a buffer and a word
    // taken from the wrong place shows. Seeds 1 and 7 keep the two buffers different at equal
    // indices.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = seed + static_cast<PixelWord>(i) * 2654435761u;
  }
  Surface surface() { return {words.data(), width, height, stride}; }
};

struct CopyCase {
  const char* name;
  std::int32_t fromWidth, fromHeight;
  std::ptrdiff_t fromStride;
  std::int32_t toWidth, toHeight;
  std::ptrdiff_t toStride;
};
// GoogleTest finds this through the argument's namespace, so it must stay beside CopyCase.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class CopyPixels : public testing::TestWithParam<CopyCase> {};

// The common top-left part arrives word for word; every other word of the
// destination, padding included, stays as it was.
TEST_P(CopyPixels, CopiesTheCommonPartOnly) {
  const CopyCase& c = GetParam();
  Pixels from(c.fromWidth, c.fromHeight, c.fromStride, 1);
  Pixels to(c.toWidth, c.toHeight, c.toStride, 7);
  const Pixels before = to;
  copyPixels(from.surface(), to.surface());
  for (std::int32_t y = 0; y < c.toHeight; ++y) {
    // Runs to the stride, not the width, so padding is compared too: in source_larger, x = 4 and 5
    // lie past the width of 4 and must keep their old words.
    for (std::ptrdiff_t x = 0; x < c.toStride; ++x) {
      const bool common = x < c.fromWidth && x < c.toWidth && y < c.fromHeight;
      const std::size_t at = static_cast<std::size_t>(y * c.toStride + x);
      const PixelWord expected = common ? from.words[static_cast<std::size_t>(y * c.fromStride + x)] : before.words[at];
      ASSERT_EQ(to.words[at], expected) << "at (" << x << ", " << y << ")";
    }
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyPixels,
    testing::Values(CopyCase{"same_size", 5, 4, 5, 5, 4, 5},
                    CopyCase{"padded_strides_differ", 3, 3, 7, 3, 3, 4},
                    CopyCase{"source_larger", 9, 8, 9, 4, 3, 6},
                    CopyCase{"destination_larger", 4, 3, 4, 9, 8, 11},
                    CopyCase{"source_wider_destination_taller", 9, 2, 10, 3, 7, 3},
                    CopyCase{"empty_source", 0, 0, 1, 4, 4, 4},
                    CopyCase{"empty_destination_row", 4, 4, 4, 0, 3, 2},
                    // Large enough to be copied in several bands at once.
                    CopyCase{"several_bands", 1500, 1400, 1501, 1400, 1500, 1402}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Each row copied is handed over once, as the source's row, from whichever
// band's thread copied it.
TEST(CopyPixelsRows, HandsEachCopiedSourceRowOnce) {
  for (const std::int32_t height : {0, 1, 3, 1400}) {
    Pixels from(1500, height, 1501, 1);
    Pixels to(1500, height, 1500, 7);
    // Atomics cannot be moved, so the vector gets its full size at once.
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(height));
    std::atomic<bool> rightRow{true};
    copyPixels(from.surface(), to.surface(), [&](std::int32_t y, const PixelWord* row) {
      // The range test comes first, since a wrong y would index outside seen. Callbacks may run on
      // several threads, so they touch only atomics and the results are checked after copyPixels
      // returns.
      if (y < 0 || y >= height || row != from.words.data() + y * from.stride) {
        rightRow = false;
        return;
      }
      ++seen[static_cast<std::size_t>(y)];
    });
    EXPECT_TRUE(rightRow) << height;
    for (std::int32_t y = 0; y < height; ++y) ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1) << height << " row " << y;
  }
}

// An area is cut at both surfaces' edges; nothing outside it moves.
TEST(CopyPixelsArea, CopiesTheAreaWithinBothSurfacesOnly) {
  struct AreaCase {
    const char* name;
    Area area;
  };
  const AreaCase cases[] = {
      {"inside", {{2, 4}, {1, 3}}},
      {"one_pixel", {{0, 0}, {5, 5}}},
      {"past_every_edge", {{-3, 40}, {-9, 40}}},
      {"past_the_smaller_source", {{5, 8}, {4, 6}}},
      {"wholly_outside", {{20, 30}, {1, 2}}},
      {"empty", {{3, 2}, {1, 4}}},
  };
  for (const AreaCase& c : cases) {
    Pixels from(7, 5, 8, 1);
    Pixels to(9, 7, 9, 7);
    const Pixels before = to;
    copyPixels(from.surface(), to.surface(), c.area);
    for (std::int32_t y = 0; y < to.height; ++y) {
      for (std::int32_t x = 0; x < to.width; ++x) {
        // The loops already stay inside the destination, so only the source's edges are tested
        // here: past_every_edge expects the whole 7 by 5 source to arrive.
        const bool copied = c.area.columns.contains(x) && c.area.rows.contains(y) && x < from.width && y < from.height;
        const std::size_t at = static_cast<std::size_t>(y * to.stride + x);
        const PixelWord expected = copied ? from.words[static_cast<std::size_t>(y * from.stride + x)] : before.words[at];
        ASSERT_EQ(to.words[at], expected) << c.name << " at (" << x << ", " << y << ")";
      }
    }
  }
}

}  // namespace
}  // namespace foundation
