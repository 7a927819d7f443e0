#include "segmentation/smooth_threshold.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/row_bands.h"
#include "foundation/span.h"
#include "segmentation/colour.h"
#include "segmentation/number_text.h"
#include "segmentation/stream_kernels.h"

namespace segmentation {

using foundation::ConstSurface;
using foundation::PixelWord;
using foundation::Span;
using foundation::intersect;
using foundation::Surface;

namespace {

// Where a coordinate lies between the centres of a row (or column) of cells,
// in doubled coordinates so that every centre is a whole number: the nearer
// cell `first` (1..n), the next one, and the weights of both, which add up to
// twice the cell's size.
struct Between {
  int first;
  int second;
  std::int64_t firstWeight;
  std::int64_t secondWeight;
};

class Centres {
 public:
  // From the cells' first coordinates (left(c) or top(r)) and their size.
  Centres(const std::vector<std::int64_t>& firsts, std::int32_t size) : size_(size) {
    for (std::int64_t first : firsts) doubled_.push_back(2 * first + size - 1);
  }

  int count() const { return static_cast<int>(doubled_.size()); }
  std::int64_t span() const { return 2 * std::int64_t{size_}; }
  // Doubled centre of cell i, 1..count().
  std::int64_t centre(int i) const { return doubled_[static_cast<std::size_t>(i - 1)]; }

  Between at(std::int64_t coordinate) const {
    const std::int64_t doubled = 2 * coordinate;
    const int n = count();
    if (doubled <= centre(1)) return {1, 1, span(), 0};
    if (doubled >= centre(n)) return {n, n, span(), 0};
    // The last centre at or before the coordinate.
    const int i = static_cast<int>(std::upper_bound(doubled_.begin(), doubled_.end(), doubled) - doubled_.begin());
    const std::int64_t past = doubled - centre(i);
    return {i, i + 1, span() - past, past};
  }

 private:
  std::int32_t size_;
  std::vector<std::int64_t> doubled_;  // by cell, from the first
};

// a / b rounded up, for b > 0.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// The smallest x with 2x >= doubled.
std::int64_t firstAtOrPast(std::int64_t doubled) { return ceilDiv(doubled, 2); }

// A row's levels are written run by run from left to right, runs of a few
// dozen pixels on a page's typical levels: each run is written in whole
// pieces of eight, the last reaching up to seven levels past the run, which
// the next run or the row's slack takes.
constexpr std::int64_t levelsAhead = 8;

void fillAhead(std::int16_t* to, std::int64_t count, std::int16_t level) {
  std::array<std::int16_t, levelsAhead> eight;
  eight.fill(level);
  for (std::int64_t i = 0; i < count; i += levelsAhead) std::memcpy(to + i, eight.data(), sizeof eight);
}

// The levels of a row's pixels first..last at out[x - outFirst], as the
// highest background intensity of each (see PixelLevels), the weighted levels
// starting at `weighted` and growing by `step` a pixel: a pixel is object
// where intensity * scale reaches its weighted level.
struct RowLevels {
  std::int16_t* out;
  std::int64_t outFirst;
  std::int64_t scale;

  // The smallest intensity that reaches a weighted level w: ceil(w / scale).
  std::int64_t thresholdOf(std::int64_t w) const { return ceilDiv(w, scale); }
  static std::int16_t backgroundUpTo(std::int64_t threshold) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(threshold, -1, 256) - 1);
  }

  // Runs of pixels that share one threshold are filled at once; where the
  // threshold changes every few pixels (a step of a sixteenth of a threshold
  // or more), or the run is short, it is followed pixel by pixel. Either
  // gives the same levels; the choice costs no division.
  void run(std::int64_t first, std::int64_t last, std::int64_t weighted, std::int64_t step) const {
    if (first > last) return;
    const std::int64_t length = last - first + 1;
    std::int16_t* const to = out + (first - outFirst);
    if (length < 16 || 16 * std::abs(step) >= scale) {
      follow(to, length, weighted, step);
      return;
    }
    std::int64_t threshold = thresholdOf(weighted);
    if (step == 0) {
      fillAhead(to, length, backgroundUpTo(threshold));
      return;
    }
    // A run lasts while the weighted level stays within (threshold - 1) *
    // scale .. threshold * scale; its last pixel is beyond / |step|, where
    // `beyond` is how far the level may still go: it grows by `scale` from one
    // threshold to the next, so the quotient is carried on, not divided anew.
    // Here |step| is well below scale (the runs are long), so every
    // threshold between gets a pixel or more.
    const std::int64_t distance = std::abs(step);
    const std::int64_t beyond = step > 0 ? threshold * scale - weighted : weighted - (threshold - 1) * scale - 1;
    std::int64_t end = beyond / distance;
    std::int64_t rest = beyond % distance;
    const std::int64_t wholes = scale / distance;
    const std::int64_t part = scale % distance;
    for (std::int64_t k = 0; k < length; threshold += step > 0 ? 1 : -1) {
      const std::int64_t last = std::min(length - 1, end);
      fillAhead(to + k, last + 1 - k, backgroundUpTo(threshold));
      k = last + 1;
      end += wholes;
      rest += part;
      if (rest >= distance) {
        rest -= distance;
        ++end;
      }
    }
  }

  // The threshold t = ceil(w / scale) kept with the rest t * scale - w
  // (0 <= rest < scale) as w grows by `step` a pixel, without a division.
  void follow(std::int16_t* to, std::int64_t length, std::int64_t weighted, std::int64_t step) const {
    std::int64_t threshold = thresholdOf(weighted);
    std::int64_t rest = threshold * scale - weighted;
    const std::int64_t wholes = std::abs(step) / scale;
    const std::int64_t part = std::abs(step) % scale;
    for (std::int64_t k = 0; k < length; ++k) {
      to[k] = backgroundUpTo(threshold);
      if (step >= 0) {
        threshold += wholes;
        rest -= part;
        if (rest < 0) {
          rest += scale;
          ++threshold;
        }
      } else {
        threshold -= wholes;
        rest += part;
        if (rest >= scale) {
          rest -= scale;
          --threshold;
        }
      }
    }
  }
};

}  // namespace

void binarizeSmoothly(ConstSurface source, Surface work, const CellGeometry& cells, std::span<const std::int32_t> levels,
                      foundation::Colour objectColour, const RowVisitor& alsoPerRow) {
  if (cells.cellsEmpty()) return;
  if (!smoothWritesRegion(cells)) throw std::runtime_error("cells too large for a smooth threshold");
  const Span columns = intersect(Span{cells.x1, cells.x2}, Span{0, std::int64_t{work.width} - 1});
  const Span rows = intersect(Span{cells.y1, cells.y2}, Span{0, std::int64_t{work.height} - 1});
  if (columns.empty() || rows.empty()) return;

  std::vector<std::int64_t> clamped(levels.size());
  std::transform(levels.begin(), levels.end(), clamped.begin(),
                 [](std::int32_t level) { return std::int64_t{std::clamp(level, -1, 256)}; });
  std::vector<std::int64_t> lefts, tops;
  for (int i = 1; i <= cells.n; ++i) {
    lefts.push_back(cells.left(i));
    tops.push_back(cells.top(i));
  }
  const Centres across(lefts, cells.cw);
  const Centres down(tops, cells.ch);
  // A pixel is object where intensity * scale >= its weighted sum of levels.
  const std::int64_t scale = 4 * std::int64_t{cells.cw} * cells.ch;
  const PixelWord objectWord = foundation::wordOf(grey(objectColour));
  const PixelWord backgroundWord = foundation::wordOf(grey(backgroundColour(objectColour)));

  const bool stream = worthStreaming(columns.length() * rows.length());
  // Each band's levels of a row, allocated before the bands start, so that no
  // band thread runs out of memory.
  const auto bands = static_cast<std::size_t>(foundation::rowBandCount(rows.first, rows.last, columns.length()));
  std::vector<std::vector<std::int64_t>> rowLevelsOfBand(
      bands, std::vector<std::int64_t>(static_cast<std::size_t>(cells.n) + 1));  // by column of cells, 1..n
  std::vector<std::vector<std::int16_t>> pixelLevelsOfBand(
      bands, std::vector<std::int16_t>(static_cast<std::size_t>(columns.length() + levelsAhead - 1)));
  foundation::forEachRowBand(rows.first, rows.last, columns.length(), [&](std::int64_t first, std::int64_t last, int band) {
    std::vector<std::int64_t>& rowLevels = rowLevelsOfBand[static_cast<std::size_t>(band)];
    std::vector<std::int16_t>& pixelLevels = pixelLevelsOfBand[static_cast<std::size_t>(band)];
    const RowLevels writer{pixelLevels.data(), columns.first, scale};
    const PixelLevels levels = {pixelLevels.data(), objectWord, backgroundWord};
    for (std::int64_t y = first; y <= last; ++y) {
      // Working out a row's levels takes about as long as fetching the first
      // page of its source pixels, which the sweep would wait for after it:
      // those lines are asked for a few at a time meanwhile.
      const std::int64_t inSource =
          y < source.height ? std::clamp<std::int64_t>(source.width - columns.first, 0, columns.length()) : 0;
      const PixelWord* const sourceRow = inSource > 0 ? source.row(static_cast<std::int32_t>(y)) + columns.first : nullptr;
      std::int64_t fetched = 0;
      const std::int64_t fetchEnd = std::min(inSource, fetchAheadWords);
      const std::int64_t fetchedPerRun = std::max<std::int64_t>(1, fetchAheadWords / lineWords / (cells.n + 1) + 1);
      auto fetchSome = [&] {
        for (int k = 0; k < fetchedPerRun && fetched < fetchEnd; ++k, fetched += lineWords) fetchLine(sourceRow, fetched);
      };
      const Between place = down.at(y);
      for (int c = 1; c <= cells.n; ++c) {
        rowLevels[static_cast<std::size_t>(c)] =
            place.firstWeight * clamped[static_cast<std::size_t>(cells.index(place.first, c))] +
            place.secondWeight * clamped[static_cast<std::size_t>(cells.index(place.second, c))];
      }
      auto level = [&](int c) { return rowLevels[static_cast<std::size_t>(c)]; };
      // Up to the first centre, between each two, and from the last one on,
      // the weighted level is linear in x.
      const std::int64_t span = across.span();
      const std::int64_t firstCentreX = firstAtOrPast(across.centre(1));
      writer.run(columns.first, std::min(columns.last, firstCentreX - 1), span * level(1), 0);
      for (int c = 1; c < cells.n; ++c) {
        fetchSome();
        const std::int64_t from = std::max(columns.first, firstAtOrPast(across.centre(c)));
        const std::int64_t to = std::min(columns.last, firstAtOrPast(across.centre(c + 1)) - 1);
        if (from > to) continue;
        const std::int64_t slope = level(c + 1) - level(c);
        writer.run(from, to, span * level(c) + (2 * from - across.centre(c)) * slope, 2 * slope);
      }
      writer.run(std::max(columns.first, firstAtOrPast(across.centre(cells.n))), columns.last, span * level(cells.n), 0);

      if (alsoPerRow) alsoPerRow(y, band);
      // Pixels with a source intensity, then those outside the source, which read -1.
      PixelWord* const workRow = work.row(static_cast<std::int32_t>(y)) + columns.first;
      if (inSource > 0) {
        (stream ? streamAgainstLevels : thresholdAgainstLevels)(sourceRow, workRow, inSource, levels);
      }
      for (std::int64_t x = inSource; x < columns.length(); ++x) {
        workRow[x] = pixelLevels[static_cast<std::size_t>(x)] < -1 ? objectWord : backgroundWord;
      }
    }
    if (stream) fenceStreamedStores();
  });
}

bool smoothWritesRegion(const CellGeometry& cells) {
  return !cells.cellsEmpty() && cells.cellsInsideRegion() && cells.cw <= maxSmoothCellSide &&
         cells.ch <= maxSmoothCellSide;
}

CellGeometry regionCells(const Controls& form, int cellsPerSide) {
  return CellGeometry::of(readInteger(form.text(Field::X1)), readInteger(form.text(Field::Y1)),
                          readInteger(form.text(Field::X2)), readInteger(form.text(Field::Y2)), cellsPerSide);
}

void smoothRegion(Controls& form, const CellGeometry& cells, std::span<const std::int32_t> levels,
                  const RowVisitor& alsoPerRow) {
  const ConstSurface source = form.sourcePixels();
  std::optional<foundation::ViewCopy> view = form.viewCopy();
  if (view) view->beforeWorkIsWritten();
  binarizeSmoothly(source, form.workPixels(), cells, levels, form.objectColour(), alsoPerRow);
  if (view) view->copy();
}

void smoothGrid(Controls& form, int cellsPerSide) {
  const CellGeometry cells = regionCells(form, cellsPerSide);
  if (cells.cellsEmpty()) return;
  std::vector<std::int32_t> levels(static_cast<std::size_t>(cells.cellCount()));
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      levels[static_cast<std::size_t>(cells.index(r, c))] = readInteger(form.cellText(r, c));
    }
  }
  smoothRegion(form, cells, levels);
}

}  // namespace segmentation
