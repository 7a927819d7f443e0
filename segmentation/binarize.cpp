#include "segmentation/binarize.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/row_bands.h"
#include "foundation/span.h"
#include "segmentation/colour.h"
#include "segmentation/stream_kernels.h"

namespace segmentation {

using foundation::Area;
using foundation::Colour;
using foundation::ConstSurface;
using foundation::PixelWord;
using foundation::Span;
using foundation::Surface;
using foundation::colourOf;
using foundation::intersect;
using foundation::invalidColour;
using foundation::wordOf;

namespace {

struct Greys {
  PixelWord objectWord;
  PixelWord backgroundWord;
  std::int32_t level;

  Greys(std::int32_t level, Colour objectColour)
      : objectWord(wordOf(grey(objectColour))),
        backgroundWord(wordOf(grey(backgroundColour(objectColour)))),
        level(level) {}

  // Stores that pass the cache by: see streamRun.
  bool stream = false;

  // Pixels outside the source read -1.
  bool outsideIsObject() const { return -1 >= level; }
};

// A sweep that touches more bytes than this (the source read and each picture
// written) outgrows the caches it can count on, so its pixels are gone from
// the cache before anything reads them again.
constexpr std::int64_t streamingBytes = std::int64_t{8} << 20;

bool worthStreaming(std::int64_t pixels, const Surface& mirror) {
  const std::int64_t pictures = mirror.bits != nullptr ? 3 : 2;
  return pixels * pictures * static_cast<std::int64_t>(sizeof(PixelWord)) > streamingBytes;
}

// A run of pixels that all lie inside the source; returns how many became
// object-grey.
std::int64_t binarizeRun(const PixelWord* source, PixelWord* work, std::int64_t length,
                         const Greys& greys) {
  if (greys.level <= 0) {
    std::fill_n(work, length, greys.objectWord);
    return length;
  }
  if (greys.level > 255) {
    std::fill_n(work, length, greys.backgroundWord);
    return 0;
  }
  const PixelWord threshold = static_cast<PixelWord>(greys.level);
  const PixelWord object = greys.objectWord;
  const PixelWord background = greys.backgroundWord;
  std::int64_t objectPixels = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    const bool isObject = (source[i] & 0xFFu) >= threshold;
    work[i] = isObject ? object : background;
    objectPixels += isObject;
  }
  return objectPixels;
}

#if defined(__SSE2__)
const LineKernel streamLines = availableLineKernels().kernels[0];

// binarizeRun into the work picture and the mirror (when there is one) with
// stores that bypass the cache: a plain store first reads its cache line in,
// which for pixels written once costs as much again as the write.
//
// The run is pixels 0..ends.back() - 1 in pieces that follow each other,
// piece k ending before pixel ends[k]; objects[k] grows by the piece's
// object-grey pixels. Whole lines where both pictures' rows allow it, also
// where a piece ends inside a line; otherwise plain stores.
void streamPieces(const PixelWord* source, PixelWord* work, PixelWord* mirror, std::span<const std::int64_t> ends,
                  std::int64_t* objects, const Greys& greys) {
  auto lineOffset = [](const PixelWord* p) { return reinterpret_cast<std::uintptr_t>(p) & 63u; };
  if (mirror != nullptr && lineOffset(work) != lineOffset(mirror)) {
    std::int64_t from = 0;
    for (std::size_t k = 0; k < ends.size(); from = std::max(from, ends[k]), ++k) {
      if (ends[k] <= from) continue;
      const auto length = ends[k] - from;
      objects[k] += binarizeRun(source + from, work + from, length, greys);
      std::memcpy(mirror + from, work + from, sizeof(PixelWord) * static_cast<std::size_t>(length));
    }
    return;
  }
  const auto threshold = static_cast<PixelWord>(std::clamp(greys.level, 0, 256));
  auto wordAt = [&](std::int64_t i, bool& isObject) {
    isObject = (source[i] & 0xFFu) >= threshold;
    return isObject ? greys.objectWord : greys.backgroundWord;
  };
  std::size_t piece = 0;
  auto pieceOf = [&](std::int64_t i) {
    while (ends[piece] <= i) ++piece;
    return piece;
  };
  auto one = [&](std::int64_t i) {
    bool isObject = false;
    const int word = static_cast<int>(wordAt(i, isObject));
    _mm_stream_si32(reinterpret_cast<int*>(work + i), word);
    if (mirror != nullptr) _mm_stream_si32(reinterpret_cast<int*>(mirror + i), word);
    objects[pieceOf(i)] += isObject;
  };
  const LineThreshold lineThreshold = {static_cast<std::int32_t>(threshold), greys.objectWord, greys.backgroundWord};
  const std::int64_t length = ends.back();
  std::int64_t i = 0;
  for (; i < length && lineOffset(work + i) != 0; ++i) one(i);
  while (i + lineWords <= length) {
    const std::size_t k = pieceOf(i);
    const std::int64_t lines = (ends[k] - i) / lineWords;
    if (lines > 0) {
      objects[k] += streamLines(source + i, work + i, mirror != nullptr ? mirror + i : nullptr, lines, lineThreshold);
      i += lines * lineWords;
      continue;
    }
    // A line that a piece ends inside: worked out here, stored whole.
    alignas(16) PixelWord line[lineWords];
    for (std::int64_t j = 0; j < lineWords; ++j) {
      bool isObject = false;
      line[j] = wordAt(i + j, isObject);
      objects[pieceOf(i + j)] += isObject;
    }
    for (PixelWord* to : {work, mirror}) {
      if (to == nullptr) continue;
      for (std::int64_t j = 0; j < lineWords; j += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i + j), _mm_load_si128(reinterpret_cast<const __m128i*>(line + j)));
      }
    }
    i += lineWords;
  }
  for (; i < length; ++i) one(i);
}

std::int64_t streamRun(const PixelWord* source, PixelWord* work, PixelWord* mirror, std::int64_t length,
                       const Greys& greys) {
  const std::int64_t end[] = {length};
  std::int64_t objectPixels = 0;
  streamPieces(source, work, mirror, end, &objectPixels, greys);
  return objectPixels;
}
#endif

// Stores that bypass the cache are weakly ordered: a band fences them once at
// its end, so that they are seen before the band is taken as finished.
void fenceStreamedStores(const Greys& greys) {
#if defined(__SSE2__)
  if (greys.stream) _mm_sfence();
#else
  (void)greys;
#endif
}

// One span of a row already clipped to the work picture; the mirror's row,
// when there is one, takes the same pixels.
std::int64_t binarizeSpan(const PixelWord* sourceRow, std::int32_t sourceWidth, PixelWord* workRow,
                          PixelWord* mirrorRow, Span span, const Greys& greys) {
  if (span.empty()) return 0;
  std::int64_t objectPixels = 0;
  std::int64_t outsideFrom = span.first;
  std::int64_t mirrorFrom = span.first;  // the mirror's pixels from here on are still to be copied
  if (sourceRow != nullptr) {
    const Span inside = intersect(span, {0, std::int64_t{sourceWidth} - 1});
    if (!inside.empty()) {
#if defined(__SSE2__)
      if (greys.stream) {
        objectPixels += streamRun(sourceRow + inside.first, workRow + inside.first,
                                  mirrorRow != nullptr ? mirrorRow + inside.first : nullptr, inside.length(), greys);
        mirrorFrom = inside.last + 1;
      } else
#endif
      {
        objectPixels += binarizeRun(sourceRow + inside.first, workRow + inside.first, inside.length(), greys);
      }
      outsideFrom = inside.last + 1;
    }
  }
  const std::int64_t outside = span.last - outsideFrom + 1;
  if (outside > 0) {
    const bool isObject = greys.outsideIsObject();
    std::fill_n(workRow + outsideFrom, outside, isObject ? greys.objectWord : greys.backgroundWord);
    if (isObject) objectPixels += outside;
  }
  if (mirrorRow != nullptr && mirrorFrom <= span.last) {
    std::memcpy(mirrorRow + mirrorFrom, workRow + mirrorFrom,
                sizeof(PixelWord) * static_cast<std::size_t>(span.last - mirrorFrom + 1));
  }
  return objectPixels;
}

PixelWord* mirrorRowAt(const Surface& mirror, std::int64_t y) {
  return mirror.bits != nullptr ? mirror.row(static_cast<std::int32_t>(y)) : nullptr;
}

const PixelWord* sourceRowAt(const ConstSurface& source, std::int64_t y) {
  const bool inside = source.bits != nullptr && y < source.height;
  return inside ? source.row(static_cast<std::int32_t>(y)) : nullptr;
}

Span columnsOf(const ConstSurface& picture) { return {0, std::int64_t{picture.width} - 1}; }
Span rowsOf(const ConstSurface& picture) { return {0, std::int64_t{picture.height} - 1}; }

// Whether a written grey reads back with intensity equal to the object colour.
bool countsAsObject(PixelWord written, Colour objectColour) {
  return intensity(colourOf(written)) == objectColour;
}

std::int32_t truncateCount(std::uint64_t count) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(count)); }

// Pixels written in each of `rows`, so that the row bands share the work
// evenly however the rectangles lie. A difference array: +width at a
// rectangle's first row, -width after its last.
std::vector<std::int64_t> pixelsPerRow(const std::vector<Area>& clipped, Span rows) {
  std::vector<std::int64_t> pixels(static_cast<std::size_t>(rows.length() + 1), 0);
  for (const Area& c : clipped) {
    pixels[static_cast<std::size_t>(c.rows.first - rows.first)] += c.columns.length();
    pixels[static_cast<std::size_t>(c.rows.last - rows.first + 1)] -= c.columns.length();
  }
  for (std::size_t y = 1; y < pixels.size(); ++y) pixels[y] += pixels[y - 1];
  pixels.pop_back();
  return pixels;
}

}  // namespace

namespace {

enum class ViewCopy { None, Follows };

void binarizeForm(Controls& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2,
                  std::int32_t level, ViewCopy viewCopy) {
  if (x2 < x1 || y2 < y1) return;
  const ConstSurface source = form.sourcePixels();
  const Surface work = form.workPixels();
  const Surface mirror = viewCopy == ViewCopy::Follows ? form.workMirror(foundation::Area{{x1, x2}, {y1, y2}}) : Surface{};
  binarizePixels(source, work, x1, x2, y1, y2, level, form.objectColour(), mirror);
}

}  // namespace

void morvask0(Controls& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2,
              std::int32_t level) {
  binarizeForm(form, x1, x2, y1, y2, level, ViewCopy::None);
}

void morvask0WithViewCopy(Controls& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2,
                          std::int32_t level) {
  binarizeForm(form, x1, x2, y1, y2, level, ViewCopy::Follows);
}

void binarizePixels(ConstSurface source, Surface work, std::int32_t x1, std::int32_t x2,
                    std::int32_t y1, std::int32_t y2, std::int32_t level, Colour objectColour, Surface mirror) {
  const Rectangle rectangle = {x1, x2, y1, y2};
  binarizeRectangles(source, work, {&rectangle, 1}, level, objectColour, mirror);
}

void binarizeRectangles(ConstSurface source, Surface work, std::span<const Rectangle> rectangles,
                        std::int32_t level, Colour objectColour, Surface mirror) {
  std::vector<Area> clipped;  // each rectangle's part inside the work picture
  for (const Rectangle& r : rectangles) {
    const Area c = {intersect({r.x1, r.x2}, columnsOf(work)), intersect({r.y1, r.y2}, rowsOf(work))};
    if (!c.empty()) clipped.push_back(c);
  }
  if (clipped.empty()) return;
  const Span rows = foundation::rowsSpanned(clipped);
  const std::vector<std::int64_t> rowPixels = pixelsPerRow(clipped, rows);

  Greys greys(level, objectColour);
  greys.stream = worthStreaming(std::accumulate(rowPixels.begin(), rowPixels.end(), std::int64_t{0}), mirror);
  foundation::forEachBalancedRowBand(rows.first, rowPixels, [&](std::int64_t first, std::int64_t last, int) {
    for (std::int64_t y = first; y <= last; ++y) {
      const PixelWord* sourceRow = sourceRowAt(source, y);
      PixelWord* workRow = work.row(static_cast<std::int32_t>(y));
      PixelWord* mirrorRow = mirrorRowAt(mirror, y);
      for (const Area& c : clipped) {
        if (c.rows.contains(y)) binarizeSpan(sourceRow, source.width, workRow, mirrorRow, c.columns, greys);
      }
    }
    fenceStreamedStores(greys);
  });
}

CellCounts binarizeAndCount(ConstSurface source, Surface work, const CellGeometry& cells,
                            std::int32_t level, Colour objectColour, Surface mirror) {
  // The sweep that counts while it writes knows the window's 9 x 9 grid.
  if (!cells.cellsInsideRegion() || cells.n != 9) {
    const Rectangle region = {cells.x1, cells.x2, cells.y1, cells.y2};
    binarizeRectangles(source, work, {&region, 1}, level, objectColour, mirror);
    return countCells(work, cells, objectColour);
  }

  const Span region = {cells.x1, cells.x2};
  const Span columns = intersect(region, columnsOf(work));
  const Span rows = intersect({cells.y1, cells.y2}, rowsOf(work));
  const std::int64_t cellRowsEnd = std::int64_t{cells.y1} + 9 * std::int64_t{cells.ch};
  const Span remainderColumns = intersect({std::int64_t{cells.x1} + 9 * std::int64_t{cells.cw}, cells.x2}, columns);
  std::array<Span, 10> cellColumns{};
  for (int c = 1; c <= 9; ++c) cellColumns[c] = intersect({cells.left(c), cells.right(c)}, columns);
  // Where each cell's columns end within the region's, and then the remainder's.
  std::array<std::int64_t, 10> pieceEnds{};
  for (int c = 1; c <= 10; ++c) {
    const Span piece = c <= 9 ? cellColumns[c] : remainderColumns;
    const std::int64_t before = c > 1 ? pieceEnds[c - 2] : 0;
    pieceEnds[c - 1] = piece.empty() ? before : piece.last + 1 - columns.first;
  }

  // Object-grey pixels written per cell, one tally per band, summed afterwards.
  using Tally = std::array<std::int64_t, 81>;
  std::vector<Tally> tallies(foundation::maxBands, Tally{});
  Greys greys(level, objectColour);
  greys.stream = worthStreaming(rows.length() * columns.length(), mirror);
  if (!columns.empty() && !rows.empty()) {
    foundation::forEachRowBand(rows.first, rows.last, columns.length(),
                   [&](std::int64_t first, std::int64_t last, int band) {
                     Tally& tally = tallies[band];
                     for (std::int64_t y = first; y <= last; ++y) {
                       const PixelWord* sourceRow = sourceRowAt(source, y);
                       PixelWord* workRow = work.row(static_cast<std::int32_t>(y));
                       PixelWord* mirrorRow = mirrorRowAt(mirror, y);
                       if (y >= cellRowsEnd) {
                         binarizeSpan(sourceRow, source.width, workRow, mirrorRow, columns, greys);
                         continue;
                       }
                       const int r = static_cast<int>((y - cells.y1) / cells.ch) + 1;
#if defined(__SSE2__)
                       if (greys.stream && sourceRow != nullptr && columns.last < source.width) {
                         std::array<std::int64_t, 10> objects{};  // cells 1..9, then the remainder
                         streamPieces(sourceRow + columns.first, workRow + columns.first,
                                      mirrorRow != nullptr ? mirrorRow + columns.first : nullptr, pieceEnds,
                                      objects.data(), greys);
                         for (int c = 1; c <= 9; ++c) tally[cellIndex(r, c)] += objects[c - 1];
                         continue;
                       }
#endif
                       for (int c = 1; c <= 9; ++c) {
                         tally[cellIndex(r, c)] +=
                             binarizeSpan(sourceRow, source.width, workRow, mirrorRow, cellColumns[c], greys);
                       }
                       binarizeSpan(sourceRow, source.width, workRow, mirrorRow, remainderColumns, greys);
                     }
                     fenceStreamedStores(greys);
                   });
  }

  const bool objectCounts = countsAsObject(greys.objectWord, objectColour);
  const bool backgroundCounts = countsAsObject(greys.backgroundWord, objectColour);
  const bool outsideCounts = objectColour == invalidColour;
  const std::int64_t area = std::int64_t{cells.cw} * cells.ch;
  CellCounts counts(81, 0);
  for (int r = 1; r <= 9; ++r) {
    const std::int64_t rowsInWork = intersect({cells.top(r), cells.bottom(r)}, rowsOf(work)).length();
    for (int c = 1; c <= 9; ++c) {
      const std::int64_t inWork = rowsInWork * cellColumns[c].length();
      std::int64_t objectPixels = 0;
      for (const Tally& tally : tallies) objectPixels += tally[cellIndex(r, c)];
      std::uint64_t count = 0;
      if (objectCounts) count += static_cast<std::uint64_t>(objectPixels);
      if (backgroundCounts) count += static_cast<std::uint64_t>(inWork - objectPixels);
      if (outsideCounts) count += static_cast<std::uint64_t>(area - inWork);
      counts[cellIndex(r, c)] = truncateCount(count);
    }
  }
  return counts;
}

CellCounts countCells(ConstSurface work, const CellGeometry& cells, Colour objectColour) {
  CellCounts counts(static_cast<std::size_t>(cells.cellCount()), 0);
  if (cells.cellsEmpty()) return counts;
  const Span workColumns = columnsOf(work);
  const Span workRows = rowsOf(work);
  const bool insideCanCount = objectColour >= 0 && objectColour <= 255;
  const bool outsideCounts = objectColour == invalidColour;
  const PixelWord wanted = static_cast<PixelWord>(objectColour) & 0xFFu;
  for (int r = 1; r <= cells.n; ++r) {
    const Span cellRows = {cells.top(r), cells.bottom(r)};
    for (int c = 1; c <= cells.n; ++c) {
      const Span cellColumns = {cells.left(c), cells.right(c)};
      if (cellRows.empty() || cellColumns.empty()) continue;
      const Span columns = intersect(cellColumns, workColumns);
      const Span rows = intersect(cellRows, workRows);
      std::uint64_t count = 0;
      if (insideCanCount && !columns.empty()) {
        for (std::int64_t y = rows.first; y <= rows.last; ++y) {
          const PixelWord* row = work.row(static_cast<std::int32_t>(y)) + columns.first;
          count += static_cast<std::uint64_t>(
              std::count_if(row, row + columns.length(), [&](PixelWord word) { return (word & 0xFFu) == wanted; }));
        }
      }
      if (outsideCounts) {
        count += static_cast<std::uint64_t>(cellRows.length() * cellColumns.length() -
                                            rows.length() * columns.length());
      }
      counts[static_cast<std::size_t>(cells.index(r, c))] = truncateCount(count);
    }
  }
  return counts;
}

}  // namespace segmentation
