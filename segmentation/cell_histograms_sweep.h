#pragma once

// The sweep behind forEachCellHistogram, with the type of its counters open:
// the program counts in 32 bits, a test in 8 bits to reach the folds on a
// small picture. Include only for that.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "foundation/row_bands.h"
#include "foundation/span.h"
#include "segmentation/cell_histograms.h"
#include "segmentation/stream_kernels.h"

namespace segmentation {
namespace sweep {

using foundation::ConstSurface;
using foundation::intersect;
using foundation::PixelWord;
using foundation::Span;

// A part's columns or rows inside the picture, and which of the grid's it is (1..n * parts).
struct CellSpan {
  Span pixels;
  int cell;
};

// The parts' spans inside the picture along one side. Cells that wrapped
// past the 32-bit range lie wholly before the picture, so those inside come
// in order and never overlap.
inline std::vector<CellSpan> spansInside(const CellGeometry& cells, int parts, Span picture, bool columns) {
  std::vector<CellSpan> spans;
  for (int i = 1; i <= cells.n; ++i) {
    const Span cell = columns ? Span{cells.left(i), cells.right(i)} : Span{cells.top(i), cells.bottom(i)};
    for (int j = 0; j < parts; ++j) {
      const Span part = {cell.first + cell.length() * j / parts, cell.first + cell.length() * (j + 1) / parts - 1};
      const Span inside = intersect(part, picture);
      if (!inside.empty()) spans.push_back({inside, (i - 1) * parts + j + 1});
    }
  }
  return spans;
}

// Tallies taken in turn by neighbouring pixels, so that neighbouring pixels
// of one intensity do not wait on each other's increments: each tally its own
// 256 counters, so that a pixel's counter lies at its intensity. Two keep
// runs of one intensity as fast as noise, and take half the cache that four
// would when a row crosses many narrow cells.
constexpr int tallies = 2;
template <class Counter>
using CellCounters = std::array<Counter, 256 * tallies>;

// Counts pixels 0..length - 1, asking ahead for the sweep's lines up to word
// `sweptAhead`: counting takes about a cycle a pixel, and waiting at the start
// of each page would cost a good part of that.
template <class Counter>
inline void countPixels(const PixelWord* pixels, std::int64_t length, std::int64_t sweptAhead,
                 CellCounters<Counter>& counters) {
  static_assert(lineWords % tallies == 0, "each tally keeps its pixels");
  std::int64_t x = 0;
  for (; x + lineWords <= length; x += lineWords) {
    if (x + fetchAheadWords < sweptAhead) fetchLine(pixels, x + fetchAheadWords);
    for (std::int64_t i = x; i < x + lineWords; i += tallies) {
      for (int k = 0; k < tallies; ++k) ++counters[k * 256 + (pixels[i + k] & 0xFFu)];
    }
  }
  for (; x + tallies <= length; x += tallies) {
    for (int k = 0; k < tallies; ++k) ++counters[k * 256 + (pixels[x + k] & 0xFFu)];
  }
  for (int k = 0; x < length; ++x, ++k) ++counters[k * 256 + (pixels[x] & 0xFFu)];
}

// Adds the counters into the histogram and clears them.
template <class Counter>
inline void fold(CellCounters<Counter>& counters, Histogram& histogram) {
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < tallies; ++k) histogram[i] += counters[k * 256 + i];
  }
  counters.fill(0);
}

// What one band of rows keeps for the neighbours it shares rows of cells
// with: the histograms of its part of its first (`head`) and its last
// (`tail`; only `head` when the band lies within one row of cells). `tail`
// also holds each row of cells the band has whole while it sweeps it.
struct SharedRows {
  std::span<Histogram> head;
  std::span<Histogram> tail;
  int headRow = 0;  // 1..n * parts, 0 for none
  int tailRow = 0;
};

template <class Counter>
void forEachCellHistogram(ConstSurface source, const CellGeometry& cells, int parts, int bands,
                          const std::function<void(int r, int c, const Histogram& histogram)>& cellDone) {
  if (cells.cellsEmpty()) return;
  const std::vector<CellSpan> columns = spansInside(cells, parts, {0, std::int64_t{source.width} - 1}, true);
  const std::vector<CellSpan> rows = spansInside(cells, parts, {0, std::int64_t{source.height} - 1}, false);
  if (columns.empty() || rows.empty()) return;
  const std::size_t pieces = columns.size();

  // Rows of one row of cells between folds, so that no counter overflows: a
  // counter takes at most every tallies-th pixel of a row of its cell.
  std::int64_t widest = 0;
  for (const CellSpan& column : columns) widest = std::max(widest, column.pixels.length());
  const std::int64_t rowsPerFold =
      std::max<std::int64_t>(1, std::numeric_limits<Counter>::max() / ((widest + tallies - 1) / tallies));

  auto rowDone = [&](int row, std::span<const Histogram> histograms) {
    for (std::size_t p = 0; p < pieces; ++p) cellDone(row, columns[p].cell, histograms[p]);
  };

  // Every band sweeps whole rows of the picture, cell by cell from left to
  // right. A row of cells the band holds whole is done there and then; a row
  // of cells shared with its neighbours is done by the last of its bands to
  // finish its part, which adds the others' parts into its own.
  const Span swept = {rows.front().pixels.first, rows.back().pixels.last};
  const std::int64_t sweptEnd = columns.back().pixels.last + 1;  // of each row
  bands = static_cast<int>(std::clamp<std::int64_t>(bands, 1, swept.length()));
  const auto bandRowsOf = [&](int band) {
    return Span{swept.first + swept.length() * band / bands, swept.first + swept.length() * (band + 1) / bands - 1};
  };
  // Which bands share each row of cells, the first and the last, and how
  // many of them have still to finish it.
  struct Sharing {
    int firstBand = 0;
    int lastBand = -1;
  };
  std::vector<Sharing> sharing(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int band = 0; band < bands; ++band) {
      if (intersect(rows[i].pixels, bandRowsOf(band)).empty()) continue;
      if (sharing[i].lastBand < 0) sharing[i].firstBand = band;
      sharing[i].lastBand = band;
    }
  }
  const auto pending = std::make_unique<std::atomic<int>[]>(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) pending[i].store(sharing[i].lastBand - sharing[i].firstBand + 1);
  // Allocated for all bands before they start, so that no band thread runs
  // out of memory, and cleared by each band for itself.
  const auto bandCount = static_cast<std::size_t>(bands);
  const auto counters = std::make_unique_for_overwrite<CellCounters<Counter>[]>(pieces * bandCount);
  const auto histogramRows = std::make_unique_for_overwrite<Histogram[]>(2 * pieces * bandCount);
  std::vector<SharedRows> shared(bandCount);
  for (std::size_t b = 0; b < bandCount; ++b) {
    shared[b].head = {&histogramRows[2 * pieces * b], pieces};
    shared[b].tail = {&histogramRows[2 * pieces * b + pieces], pieces};
  }
  // The histograms of a shared row of cells that `band` took its part into.
  const auto partOf = [&](int band, int row) {
    SharedRows& bandShared = shared[static_cast<std::size_t>(band)];
    return bandShared.headRow == row ? bandShared.head : bandShared.tail;
  };
  foundation::forEachBand(bands, [&](int band) {
    const Span bandRows = bandRowsOf(band);
    const std::span<CellCounters<Counter>> bandCounters(&counters[pieces * static_cast<std::size_t>(band)], pieces);
    for (CellCounters<Counter>& cell : bandCounters) cell.fill(0);
    SharedRows& bandShared = shared[static_cast<std::size_t>(band)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const CellSpan& row = rows[i];
      const Span part = intersect(row.pixels, bandRows);
      if (part.empty()) continue;
      const bool whole = part == row.pixels;
      const bool head = !whole && part.first == bandRows.first;
      const std::span<Histogram> histograms = head ? bandShared.head : bandShared.tail;
      if (!whole) (head ? bandShared.headRow : bandShared.tailRow) = row.cell;
      std::fill(histograms.begin(), histograms.end(), Histogram{});
      for (std::int64_t first = part.first; first <= part.last; first += rowsPerFold) {
        const std::int64_t last = std::min(part.last, first + rowsPerFold - 1);
        for (std::int64_t y = first; y <= last; ++y) {
          const PixelWord* pixels = source.row(static_cast<std::int32_t>(y));
          for (std::size_t p = 0; p < pieces; ++p) {
            const std::int64_t first = columns[p].pixels.first;
            countPixels(pixels + first, columns[p].pixels.length(), sweptEnd - first, bandCounters[p]);
          }
        }
        for (std::size_t p = 0; p < pieces; ++p) fold(bandCounters[p], histograms[p]);
      }
      if (whole) {
        rowDone(row.cell, histograms);
        continue;
      }
      // The last band to finish its part sees the others' parts finished.
      if (pending[i].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
      for (int other = sharing[i].firstBand; other <= sharing[i].lastBand; ++other) {
        if (other == band) continue;
        const std::span<Histogram> theirs = partOf(other, row.cell);
        for (std::size_t p = 0; p < pieces; ++p) {
          for (int v = 0; v < 256; ++v) histograms[p][v] += theirs[p][v];
        }
      }
      rowDone(row.cell, histograms);
    }
  });
}

}  // namespace sweep
}  // namespace segmentation
