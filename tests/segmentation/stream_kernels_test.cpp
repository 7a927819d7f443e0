// Every vector kernel this processor can run against the plain rule, and the
// streaming sweeps that use them.
#include "segmentation/stream_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pictures.h"
#include "segmentation/binarize.h"

namespace segmentation {
namespace {

using foundation::PixelWord;
using foundation::Surface;
using namespace segmentation::testing;

struct FreeAligned {
  void operator()(PixelWord* p) const { std::free(p); }
};
using LineBuffer = std::unique_ptr<PixelWord[], FreeAligned>;

LineBuffer lineAligned(std::size_t words, PixelWord fill) {
  const std::size_t bytes = (words * sizeof(PixelWord) + 63) / 64 * 64;  // a whole number of lines
  LineBuffer buffer(static_cast<PixelWord*>(std::aligned_alloc(64, bytes)));
  std::fill_n(buffer.get(), words, fill);
  return buffer;
}

TEST(StreamKernels, EveryKernelFollowsThePlainRule) {
  const LineKernels available = availableLineKernels();
  if (available.count == 0) GTEST_SKIP() << "this build has no vector kernel";
  constexpr std::int64_t lines = 40;
  constexpr std::size_t words = lines * lineWords;
  // Every red value, with green, blue and the top byte varying; read from one
  // word past a line boundary, as a row that starts anywhere is.
  std::vector<PixelWord> source(words + 1);
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<PixelWord>((i * 2654435761u) & 0xFFFFFF00u) | static_cast<PixelWord>(i % 256);
  }
  const LineThreshold thresholds[] = {{0, 0xFF000000u, 0xFFFFFFFFu},   {1, 0xFF000000u, 0xFFFFFFFFu},
                                      {128, 0xFFFFFFFFu, 0xFF000000u}, {255, 0xFF070707u, 0xFFFFFFFFu},
                                      {256, 0xFF000000u, 0xFFFFFFFFu}};
  for (int k = 0; k < available.count; ++k) {
    for (const LineThreshold& t : thresholds) {
      LineBuffer work = lineAligned(words, marker);
      const std::int64_t objects = available.kernels[k](source.data() + 1, work.get(), lines, t);
      std::int64_t expectedObjects = 0;
      for (std::size_t i = 0; i < words; ++i) {
        const bool isObject = static_cast<std::int32_t>(source[i + 1] & 0xFFu) >= t.threshold;
        expectedObjects += isObject;
        ASSERT_EQ(work[i], isObject ? t.objectWord : t.backgroundWord)
            << "kernel " << k << ", threshold " << t.threshold << ", pixel " << i;
      }
      EXPECT_EQ(objects, expectedObjects) << "kernel " << k << ", threshold " << t.threshold;
    }
  }
}

// Thresholding against a level per pixel: every kernel, and the row routines
// at every start within a line and every length around whole lines, against
// the plain rule, with levels over the whole range (-2 makes every pixel
// object, 255 none).
TEST(StreamKernels, EveryLevelKernelFollowsThePlainRule) {
  constexpr std::int64_t lines = 24;
  constexpr std::size_t words = lines * lineWords;
  std::vector<PixelWord> source(words + lineWords);
  std::vector<std::int16_t> upTo(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<PixelWord>((i * 2654435761u) & 0xFFFFFF00u) | static_cast<PixelWord>(i * 7 % 256);
    upTo[i] = static_cast<std::int16_t>(static_cast<int>(i * 13 % 258) - 2);
  }
  const PixelWord object = 0xFF000000u, background = 0xFFFFFFFFu;
  auto expectedAt = [&](std::size_t i) {
    return static_cast<std::int32_t>(source[i] & 0xFFu) > upTo[i] ? object : background;
  };

  const LevelLineKernels available = availableLevelLineKernels();
  for (int k = 0; k < available.count; ++k) {
    LineBuffer work = lineAligned(words, marker);
    available.kernels[k](source.data() + 1, work.get(), lines, {upTo.data() + 1, object, background});
    for (std::size_t i = 0; i < words; ++i) ASSERT_EQ(work[i], expectedAt(i + 1)) << "kernel " << k << ", pixel " << i;
  }

  for (const auto routine : {streamAgainstLevels, thresholdAgainstLevels}) {
    for (const std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{15}}) {
      for (const std::int64_t length : {std::int64_t{0}, std::int64_t{5}, lineWords - 1, 3 * lineWords + 2,
                                        static_cast<std::int64_t>(words)}) {
        LineBuffer work = lineAligned(words + lineWords, marker);
        routine(source.data(), work.get() + start, length, {upTo.data(), object, background});
        fenceStreamedStores();
        for (std::size_t i = 0; i < words + lineWords; ++i) {
          const bool written = i >= start && i < start + static_cast<std::size_t>(length);
          ASSERT_EQ(work[i], written ? expectedAt(i - start) : PixelWord{marker})
              << "start " << start << ", length " << length << ", word " << i;
        }
      }
    }
  }
}

// The notes of which pixels reach a level, and the rows written from them:
// every kernel, and the row routines at every start within a line and every
// length around whole lines and groups, against the plain rule.
TEST(StreamKernels, MarksAndRowsWrittenFromThemFollowThePlainRule) {
  constexpr std::int64_t groups = 24;
  constexpr std::size_t words = groups * 16;
  std::vector<PixelWord> source(words + 16);
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<PixelWord>((i * 2654435761u) & 0xFFFFFF00u) | static_cast<PixelWord>(i * 7 % 256);
  }
  const PixelWord object = 0xFF000000u, background = 0xFFFFFFFFu;
  const MarkKernels available = availableMarkKernels();
  for (const std::int32_t threshold : {0, 1, 128, 255, 256}) {
    auto reaches = [&](std::size_t i) { return static_cast<std::int32_t>(source[i] & 0xFFu) >= threshold; };
    std::vector<std::uint16_t> plain(groups + 1);
    markRow(source.data() + 1, plain.data(), static_cast<std::int64_t>(words), threshold);
    for (std::size_t i = 0; i < words; ++i) {
      ASSERT_EQ(((plain[i / 16] >> (i % 16)) & 1) != 0, reaches(i + 1)) << "threshold " << threshold << ", pixel " << i;
    }
    for (int k = 0; k < available.count; ++k) {
      std::vector<std::uint16_t> marks(groups, 0x5A5A);
      available.mark[k](source.data() + 1, marks.data(), groups, threshold);
      ASSERT_TRUE(std::equal(marks.begin(), marks.end(), plain.begin())) << "mark kernel " << k << ", threshold " << threshold;
      for (const std::int64_t firstBit : {std::int64_t{0}, std::int64_t{5}, std::int64_t{16}}) {
        LineBuffer work = lineAligned(words, marker);
        available.write[k](plain.data(), firstBit, work.get(), groups - 2, object, background);
        for (std::size_t i = 0; i < (groups - 2) * 16; ++i) {
          ASSERT_EQ(work[i], reaches(i + 1 + static_cast<std::size_t>(firstBit)) ? object : background)
              << "write kernel " << k << ", first bit " << firstBit << ", pixel " << i;
        }
      }
    }
    for (const std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{15}}) {
      for (const std::int64_t length : {std::int64_t{0}, std::int64_t{7}, lineWords + 3, 9 * lineWords + 1}) {
        std::vector<std::uint16_t> partial(groups + 1, 0xFFFF);
        markRow(source.data(), partial.data(), length, threshold);
        if (length % 16 != 0) {
          ASSERT_EQ(partial[static_cast<std::size_t>(length / 16)] >> (length % 16), 0) << "unused bits cleared";
        }
        LineBuffer work = lineAligned(words + lineWords, marker);
        streamMarkedRow(partial.data(), 0, work.get() + start, length, object, background);
        fenceStreamedStores();
        for (std::size_t i = 0; i < words + lineWords; ++i) {
          const bool written = i >= start && i < start + static_cast<std::size_t>(length);
          ASSERT_EQ(work[i], written ? (reaches(i - start) ? object : background) : PixelWord{marker})
              << "threshold " << threshold << ", start " << start << ", length " << length << ", word " << i;
        }
      }
    }
  }
}

// Each row's cells go out in one sweep past the cache, the cells' ends
// falling anywhere within cache lines (the picture's rows start at every
// offset from a line boundary): the counts taken during the sweep equal the
// counts of the pixels written.
TEST(StreamKernels, CountsTakenInOneSweepPerRowMatchThePixelsWritten) {
  constexpr std::int32_t width = 2101, height = 2003;
  constexpr auto words = static_cast<std::size_t>(width) * height;
  MemoryPicture source = noise(width, height, 5);
  for (const foundation::Colour objectColour : {0, 255}) {
    LineBuffer workWords = lineAligned(words, marker);
    const Surface work = {workWords.get(), width, height, width};
    const CellGeometry cells = CellGeometry::of(3, 2, width - 1, height);
    ASSERT_TRUE(cells.cellsInsideRegion());
    const CellCounts counts = binarizeAndCount(source.pixels(), work, cells, 120, objectColour);
    EXPECT_EQ(counts, countCells(work, cells, objectColour)) << "object colour " << objectColour;
  }
}

}  // namespace
}  // namespace segmentation
