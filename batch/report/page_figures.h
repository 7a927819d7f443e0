#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "codecs/ink.h"
#include "codecs/resolution.h"
#include "foundation/span.h"
#include "foundation/surface.h"

// The figures of a book's pages for its report, taken from pixels a batch
// already holds. No Qt.
namespace report {

// A small grey picture, row by row without padding; empty when there is
// none. Its pixels may be let go of once written, its size is kept.
struct Thumbnail {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> grey;

  bool empty() const { return width == 0; }
};

// A thumbnail is at most this wide and this high (never larger than its
// picture), its shape the picture's.
inline constexpr std::int32_t thumbnailWidth = 240;
inline constexpr std::int32_t maxThumbnailHeight = 480;

// A thumbnail's pixel is the mean of its block's pixels in every column of
// the block's middle row: reading every row of a large page costs more than
// the whole batch may spend on its report.

// The source's thumbnail: the red component, the intensity the levels act on.
Thumbnail sourceThumbnail(const foundation::ConstSurface& source);

// A thumbnail of a picture of width x height, its pixels still to be filled
// in, and where its blocks lie in the picture.
struct ThumbnailBlocks {
  ThumbnailBlocks(std::int32_t width, std::int32_t height);
  // The thumbnail row that reads picture row y, -1 for none.
  std::ptrdiff_t rowReading(std::int32_t y) const;

  Thumbnail thumbnail;
  std::vector<std::int32_t> starts;  // each block's first column, then the picture's width
  std::vector<std::int32_t> rows;    // the picture row each thumbnail row reads
};

// The same from the rows of a source of width x height as they pass by, so
// that they are read while in the cache: rows in any order, from several
// threads at once, each at most once; the rows it does not read are passed
// over. Whole once every row has come.
class SourceThumbnailer {
 public:
  SourceThumbnailer(std::int32_t width, std::int32_t height);
  void add(std::int32_t y, const foundation::PixelWord* row);
  Thumbnail take() { return std::move(blocks_.thumbnail); }

 private:
  friend Thumbnail sourceThumbnail(const foundation::ConstSurface& source);
  ThumbnailBlocks blocks_;
};

// The result's thumbnail (ink 0, paper 255 by the rule of 1-bit results,
// averaged, so that text stays visible) and its share of ink, every pixel
// counted.
struct ResultMeasure {
  Thumbnail thumbnail;
  double inkShare = 0;  // 0..1
};

// Measures a result of width x height from its rows packed as bits
// (codecs::packInkRow), as a writer packs them: the share of ink from every
// row, the thumbnail from the rows it reads.
class ResultMeasurer {
 public:
  ResultMeasurer(std::int32_t width, std::int32_t height);
  // Row y, the rows coming top to bottom.
  void add(std::int32_t y, const unsigned char* bits, bool inkIsOne);
  // Whether every row has come.
  bool complete() const { return rowsSeen_ == height_; }
  ResultMeasure measure() const;

 private:
  std::int32_t width_;
  std::int32_t height_;
  std::int32_t rowsSeen_ = 0;
  std::int64_t ink_ = 0;
  ThumbnailBlocks blocks_;
};

// A whole work picture measured so, its rows packed by `rule`.
ResultMeasure measureResult(const foundation::ConstSurface& work, const codecs::InkRule& rule);

// The share of a page of width x height that the region x1..x2, y1..y2
// (inclusive, any values) covers, 0..1.
double regionShare(std::int32_t width, std::int32_t height, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                   std::int64_t y2);

// The cells of a grid, n x n, each its columns and rows inside the picture,
// and their levels, row by row.
struct CellLevels {
  int n = 0;
  std::vector<std::int32_t> levels;
  // Cells judged without text: none where the mode does not judge cells so.
  std::optional<int> withoutText;
};

// The cells whose level is the darkest red of their pixels (the level that
// the automatic levels give a cell judged without text: no pixel of it is
// below), of the cells `columns[c] x rows[r]`, level levels[r * n + c]. A
// cell without pixels counts as one.
int cellsAtTheirDarkest(const foundation::ConstSurface& source, const std::vector<foundation::Span>& columns,
                        const std::vector<foundation::Span>& rows, const std::vector<std::int32_t>& levels);

// What a page's report holds beyond its name and status.
struct PageFigures {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::optional<codecs::Resolution> resolution;
  Thumbnail source;  // empty when the source was not read (a result that was there)
  Thumbnail result;
  double inkShare = 0;
  double regionShare = 1;
  std::optional<CellLevels> cells;  // for the modes whose levels differ page by page
};

}  // namespace report
