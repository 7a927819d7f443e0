/*
 * Shrinks page pictures to grey thumbnails and takes their figures: the share of ink, the share a
 * region covers, and how many grid cells have their darkest pixel as level. ThumbnailBlocks
 * settles when built which picture rows are read and where each block's columns begin.
 * SourceThumbnailer and ResultMeasurer are then handed rows one at a time, and a row that the
 * blocks read fills one thumbnail row. The result side works on packed bits, counted by setBits,
 * so whole bytes are counted at once. sourceThumbnail and measureResult drive the same classes
 * over a picture already in memory.
 */
#include "batch/report/page_figures.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace report {
namespace {

using foundation::ConstSurface;

struct ThumbnailSize {
  std::int32_t width;
  std::int32_t height;
};

// The smaller of the two limits' scales wins, so both hold: 1000 x 4000 gives 0.24 and 0.12, hence
// 120 x 480. A side never falls to 0: 10000 x 10 scales to a height of 0.24, which becomes 1. A
// picture without pixels gives 0 x 0.
ThumbnailSize thumbnailSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return {0, 0};
  double scale = std::min(1.0, static_cast<double>(thumbnailWidth) / width);
  scale = std::min(scale, static_cast<double>(maxThumbnailHeight) / height);
  const auto side = [scale](std::int32_t length) {
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(length * scale + 0.5));
  };
  return {side(width), side(height)};
}

// Block i of `count` over `length` pixels starts at start(i); start(count) is
// the length.
std::int32_t blockStart(std::int64_t i, std::int64_t count, std::int64_t length) {
  // The product needs 64 bits, since a block number times a large length can pass 2^31. Ten pixels
  // in 4 blocks start at 0, 2, 5, 7 and end at 10. As a thumbnail is never larger than its
  // picture, each block has at least one pixel, and mean() is not given a count of 0.
  return static_cast<std::int32_t>(i * length / count);
}

// The first column of each of a thumbnail's `width` blocks, and the length.
std::vector<std::int32_t> blockColumns(std::int32_t width, std::int32_t pictureWidth) {
  std::vector<std::int32_t> starts(static_cast<std::size_t>(width) + 1);
  for (std::int32_t i = 0; i <= width; ++i) starts[static_cast<std::size_t>(i)] = blockStart(i, width, pictureWidth);
  return starts;
}

// The middle row of each of a thumbnail's `height` blocks.
std::vector<std::int32_t> blockRows(std::int32_t height, std::int32_t pictureHeight) {
  std::vector<std::int32_t> rows(static_cast<std::size_t>(height));
  for (std::int32_t i = 0; i < height; ++i) {
    // With 10 rows in 4 blocks the rows read are 1, 3, 6 and 8. They strictly ascend, which the
    // binary search in rowReading() depends on.
    const std::int32_t top = blockStart(i, height, pictureHeight);
    rows[static_cast<std::size_t>(i)] = top + (blockStart(i + 1, height, pictureHeight) - top) / 2;
  }
  return rows;
}


// The set bits of bits first..end-1 of a packed row, the first in the high
// bit of byte 0; with the processor's own popcount instruction where it has
// one, which the baseline instruction set lacks (not under ThreadSanitizer,
// whose runtime is not up when the loader picks the clone).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::int64_t setBits(const unsigned char* bits, std::int64_t first, std::int64_t end) {
  if (first >= end) return 0;
  const std::int64_t firstByte = first / 8, lastByte = (end - 1) / 8;
  // For bits 3..12 (first 3, end 13) head is 0x1F and tail 0xF8, five bits from each of bytes 0
  // and 1.
  const unsigned head = 0xFFu >> (first % 8);               // bits from `first` on
  const unsigned tail = (0xFF00u >> ((end - 1) % 8 + 1)) & 0xFFu;  // bits up to end - 1
  // Within a single byte both masks must apply together, or its bits would be counted twice.
  if (firstByte == lastByte) return std::popcount(bits[firstByte] & head & tail);
  std::int64_t count = std::popcount(bits[firstByte] & head) + std::popcount(bits[lastByte] & tail);
  std::int64_t byte = firstByte + 1;
  // The copy allows for a row at any alignment, and the byte order of the word does not matter to
  // a count. The last byte is left out here because it was counted above under its mask.
  for (; byte + 8 <= lastByte; byte += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bits + byte, sizeof word);
    count += std::popcount(word);
  }
  for (; byte < lastByte; ++byte) count += std::popcount(static_cast<unsigned>(bits[byte]));
  return count;
}

// The mean (rounded) of `count` values of `sum`.
std::uint8_t mean(std::uint64_t sum, std::uint64_t count) { return static_cast<std::uint8_t>((sum + count / 2) / count); }

}  // namespace

ThumbnailBlocks::ThumbnailBlocks(std::int32_t width, std::int32_t height) {
  const ThumbnailSize size = thumbnailSize(width, height);
  thumbnail = {size.width, size.height, {}};
  thumbnail.grey.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  // For an empty picture starts and rows stay empty, so rowReading() answers -1 for every row and
  // nothing is written.
  if (thumbnail.empty()) return;
  starts = blockColumns(size.width, width);
  rows = blockRows(size.height, height);
}

std::ptrdiff_t ThumbnailBlocks::rowReading(std::int32_t y) const {
  const auto read = std::lower_bound(rows.begin(), rows.end(), y);
  return read != rows.end() && *read == y ? read - rows.begin() : -1;
}

SourceThumbnailer::SourceThumbnailer(std::int32_t width, std::int32_t height) : blocks_(width, height) {}

// No two picture rows fill the same thumbnail row, so threads that bring different rows write to
// separate bytes and need no lock.
void SourceThumbnailer::add(std::int32_t y, const foundation::PixelWord* row) {
  const std::ptrdiff_t ty = blocks_.rowReading(y);
  if (ty < 0) return;
  const std::vector<std::int32_t>& starts = blocks_.starts;
  std::uint8_t* out = blocks_.thumbnail.grey.data() + ty * blocks_.thumbnail.width;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    std::uint32_t sum = 0;  // a block is far narrower than 2^32 / 255 pixels
    for (std::int32_t x = starts[i]; x < starts[i + 1]; ++x) sum += row[x] & 0xFFu;
    out[i] = mean(sum, static_cast<std::uint64_t>(starts[i + 1] - starts[i]));
  }
}

Thumbnail sourceThumbnail(const ConstSurface& source) {
  SourceThumbnailer thumbnailer(source.width, source.height);
  // Asks only for the rows the blocks read, at most maxThumbnailHeight of them, whatever the
  // picture's height.
  for (const std::int32_t y : thumbnailer.blocks_.rows) thumbnailer.add(y, source.row(y));
  return thumbnailer.take();
}

// Negative sizes become 0, so that complete() holds at once for a picture without rows. The blocks
// are built from width_ and height_, which must therefore stay declared before blocks_.
ResultMeasurer::ResultMeasurer(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), blocks_(width_, height_) {}

// Rows are counted, not remembered: one given twice would count twice in both the ink and
// rowsSeen_. The counters are plain members, so calls must not overlap.
void ResultMeasurer::add(std::int32_t y, const unsigned char* bits, bool inkIsOne) {
  ++rowsSeen_;
  // Stopping at width_ keeps the padding bits of the last byte out of the count, which matters
  // most when ink is 0 and the unset bits are the ink.
  const std::int64_t set = setBits(bits, 0, width_);
  ink_ += inkIsOne ? set : width_ - set;
  if (const std::ptrdiff_t ty = blocks_.rowReading(y); ty >= 0) {
    const std::vector<std::int32_t>& starts = blocks_.starts;
    std::uint8_t* out = blocks_.thumbnail.grey.data() + ty * blocks_.thumbnail.width;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
      const std::int64_t count = starts[i + 1] - starts[i];
      const std::int64_t blockSet = setBits(bits, starts[i], starts[i + 1]);
      // A block of 10 pixels with 3 of ink has 7 of paper: 1785 / 10, rounded to 179.
      const std::int64_t paper = inkIsOne ? count - blockSet : blockSet;
      out[i] = mean(255 * static_cast<std::uint64_t>(paper), static_cast<std::uint64_t>(count));
    }
  }
}

// The ink is divided by the whole picture's pixels, not those of the rows seen, so the share is
// right only once complete() holds. The thumbnail is copied and the measurer keeps its own.
ResultMeasure ResultMeasurer::measure() const {
  const double pixels = static_cast<double>(width_) * height_;
  return {blocks_.thumbnail, pixels > 0 ? static_cast<double>(ink_) / pixels : 0};
}

ResultMeasure measureResult(const ConstSurface& work, const codecs::InkRule& rule) {
  ResultMeasurer measurer(work.width, work.height);
  codecs::packRows(work, rule, /*inkIsOne=*/true,
                   [&measurer](std::int32_t y, const unsigned char* bits, bool inkIsOne) { measurer.add(y, bits, inkIsOne); });
  return measurer.measure();
}

double regionShare(std::int32_t width, std::int32_t height, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                   std::int64_t y2) {
  if (width <= 0 || height <= 0) return 0;
  // The corners may come in either order and lie outside the page. On a page of 100 x 200, x from
  // 49 to -10 and y from 0 to 99 leave 50 columns and 100 rows, a share of 0.25.
  const foundation::Span columns = intersect(foundation::Span{std::min(x1, x2), std::max(x1, x2)}, {0, width - 1});
  const foundation::Span rows = intersect(foundation::Span{std::min(y1, y2), std::max(y1, y2)}, {0, height - 1});
  return static_cast<double>(columns.length()) * static_cast<double>(rows.length()) /
         (static_cast<double>(width) * height);
}

// Walks each row of cells one picture row at a time across all columns, so memory is read in
// order; darkest holds the least value so far for each column of cells and starts afresh with the
// next row of cells.
int cellsAtTheirDarkest(const ConstSurface& source, const std::vector<foundation::Span>& columns,
                        const std::vector<foundation::Span>& rows, const std::vector<std::int32_t>& levels) {
  const std::size_t n = columns.size();
  int count = 0;
  std::vector<std::uint32_t> darkest(n);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const foundation::Span cellRows = intersect(rows[r], {0, std::int64_t{source.height} - 1});
    std::fill(darkest.begin(), darkest.end(), 256u);  // 256: no pixel
    for (std::int64_t y = cellRows.first; y <= cellRows.last; ++y) {
      const foundation::PixelWord* row = source.row(static_cast<std::int32_t>(y));
      for (std::size_t c = 0; c < n; ++c) {
        const foundation::Span cellColumns = intersect(columns[c], {0, std::int64_t{source.width} - 1});
        std::uint32_t least = darkest[c];
        for (std::int64_t x = cellColumns.first; x <= cellColumns.last; ++x) least = std::min(least, row[x] & 0xFFu);
        darkest[c] = least;
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      const std::size_t index = r * n + c;
      // Cells beyond the end of levels are not counted. The comparison is made in signed 64 bits,
      // so a negative level cannot match by wrapping round.
      if (index < levels.size() && (darkest[c] == 256u || static_cast<std::int64_t>(darkest[c]) == levels[index])) ++count;
    }
  }
  return count;
}

}  // namespace report
