#include "segmentation/binarize.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>
#include <vector>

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

  // Stores that pass the cache by: see streamPieces.
  bool stream = false;

  // Pixels outside the source read -1.
  bool outsideIsObject() const { return -1 >= level; }
  LineThreshold lineThreshold() const {
    return {std::clamp(level, 0, 256), objectWord, backgroundWord};
  }
};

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

std::int64_t streamRun(const PixelWord* source, PixelWord* work, std::int64_t length, const Greys& greys) {
  const std::int64_t end[] = {length};
  std::int64_t objectPixels = 0;
  streamPieces(source, work, end, &objectPixels, greys.lineThreshold());
  return objectPixels;
}

void fenceIfStreamed(const Greys& greys) {
  if (greys.stream) fenceStreamedStores();
}

// One span of a row already clipped to the work picture.
std::int64_t binarizeSpan(const PixelWord* sourceRow, std::int32_t sourceWidth, PixelWord* workRow, Span span,
                          const Greys& greys) {
  if (span.empty()) return 0;
  std::int64_t objectPixels = 0;
  std::int64_t outsideFrom = span.first;
  if (sourceRow != nullptr) {
    const Span inside = intersect(span, {0, std::int64_t{sourceWidth} - 1});
    if (!inside.empty()) {
      if (greys.stream) {
        objectPixels += streamRun(sourceRow + inside.first, workRow + inside.first, inside.length(), greys);
      } else {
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
  return objectPixels;
}

const PixelWord* sourceRowAt(const ConstSurface& source, std::int64_t y) {
  const bool inside = source.bits != nullptr && y < source.height;
  return inside ? source.row(static_cast<std::int32_t>(y)) : nullptr;
}

// The first lines of a span of a source row, asked for ahead of the sweep:
// a sweep over short spans of many rows would otherwise wait for each
// span's first lines, which the processor fetches ahead by itself only once
// it has seen a few.
void prefetchSpanStart(const PixelWord* sourceRow, std::int32_t sourceWidth, Span span) {
  constexpr std::int64_t lines = 8;
  const Span inside = intersect(span, {0, std::int64_t{sourceWidth} - 1});
  const std::int64_t last = std::min(inside.last, inside.first + (lines - 1) * lineWords);
  for (std::int64_t x = inside.first; x <= last; x += lineWords) fetchLine(sourceRow, x);
}

Span columnsOf(const ConstSurface& picture) { return {0, std::int64_t{picture.width} - 1}; }
Span rowsOf(const ConstSurface& picture) { return {0, std::int64_t{picture.height} - 1}; }

// Whether a written grey reads back with intensity equal to the object colour.
bool countsAsObject(PixelWord written, Colour objectColour) {
  return intensity(colourOf(written)) == objectColour;
}

std::int32_t truncateCount(std::uint64_t count) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(count)); }

// Notes row y of the second level's marks, the part of the row inside the
// source from its pixels, the rest by the rule for pixels outside.
void markSecondLevel(SecondLevelMarks& second, const ConstSurface& source, std::int64_t y) {
  const Greys greys(second.level, 0);
  const Span columns = second.marked.columns;
  std::uint16_t* rowMarks = second.marks.get() + (y - second.marked.rows.first) * second.groupsPerRow;
  const PixelWord* sourceRow = sourceRowAt(source, y);
  const Span inside = sourceRow != nullptr ? intersect(columns, {0, std::int64_t{source.width} - 1}) : Span{0, -1};
  const std::int64_t marked = inside.empty() ? 0 : inside.length();  // inside starts where the columns do
  if (marked > 0) markRow(sourceRow + inside.first, rowMarks, marked, greys.lineThreshold().threshold);
  if (marked == columns.length()) return;
  const std::uint16_t outside = greys.outsideIsObject() ? 0xFFFFu : 0u;
  std::int64_t k = marked;
  if (k % 16 != 0) {
    rowMarks[k / 16] = static_cast<std::uint16_t>(rowMarks[k / 16] | (outside & (0xFFFFu << (k % 16))));
    k += 16 - k % 16;
  }
  for (; k < columns.length(); k += 16) rowMarks[k / 16] = outside;
}

bool marksCover(const SecondLevelMarks* second, std::int32_t level, const std::vector<Area>& clipped) {
  if (second == nullptr || second->marks == nullptr || second->level != level) return false;
  return std::all_of(clipped.begin(), clipped.end(), [&](const Area& area) {
    return intersect(area, second->marked) == area;
  });
}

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

// The columns of one row of cells, cut where each cell ends: the region's
// columns inside the work picture, each cell's part of them, and where the
// pieces of a row end (cells 1..n, then the remainder right of cell n),
// counted from the region's first column inside the work picture.
struct PieceLayout {
  Span columns;
  std::vector<Span> cellColumns;  // [1..n]
  Span remainderColumns;
  std::vector<std::int64_t> pieceEnds;

  PieceLayout(const CellGeometry& cells, const Surface& work)
      : columns(intersect({cells.x1, cells.x2}, columnsOf(work))),
        cellColumns(static_cast<std::size_t>(cells.n) + 1),
        remainderColumns(intersect({std::int64_t{cells.x1} + cells.n * std::int64_t{cells.cw}, cells.x2}, columns)),
        pieceEnds(static_cast<std::size_t>(cells.n) + 1) {
    for (int c = 1; c <= cells.n; ++c) cellColumns[c] = intersect({cells.left(c), cells.right(c)}, columns);
    for (int c = 1; c <= cells.n + 1; ++c) {
      const Span piece = c <= cells.n ? cellColumns[c] : remainderColumns;
      const std::int64_t before = c > 1 ? pieceEnds[c - 2] : 0;
      pieceEnds[c - 1] = piece.empty() ? before : piece.last + 1 - columns.first;
    }
  }
};

// Object-grey pixels written per cell by one band, index CellGeometry::index(r, c).
using Tally = std::vector<std::int64_t>;

// One row of the region, cut into its cells, adding each cell's object-grey
// pixels to the tally of row of cells `r`; rows below the cells (`r` 0) only
// binarized. `objects` has room for a count per piece.
void binarizeCellRow(const ConstSurface& source, PixelWord* workRow, std::int64_t y, int r, const CellGeometry& cells,
                     const PieceLayout& layout, const Greys& greys, Tally& tally, std::vector<std::int64_t>& objects) {
  const PixelWord* sourceRow = sourceRowAt(source, y);
  if (r == 0) {
    binarizeSpan(sourceRow, source.width, workRow, layout.columns, greys);
    return;
  }
  if (greys.stream && sourceRow != nullptr && layout.columns.last < source.width) {
    std::fill(objects.begin(), objects.end(), 0);  // cells 1..n, then the remainder
    const std::int64_t first = layout.columns.first;
    streamPieces(sourceRow + first, workRow + first, layout.pieceEnds, objects.data(), greys.lineThreshold());
    for (int c = 1; c <= cells.n; ++c) tally[static_cast<std::size_t>(cells.index(r, c))] += objects[c - 1];
    return;
  }
  for (int c = 1; c <= cells.n; ++c) {
    tally[static_cast<std::size_t>(cells.index(r, c))] +=
        binarizeSpan(sourceRow, source.width, workRow, layout.cellColumns[c], greys);
  }
  binarizeSpan(sourceRow, source.width, workRow, layout.remainderColumns, greys);
}

// The cells' counts from the object-grey pixels written in each: the
// background pixels count too where the background's grey reads back as the
// object colour, and the pixels outside the work picture where that colour is
// the invalid one that they read.
CellCounts countsOf(const std::vector<Tally>& tallies, const CellGeometry& cells, const PieceLayout& layout,
                    const Surface& work, const Greys& greys, Colour objectColour) {
  const bool objectCounts = countsAsObject(greys.objectWord, objectColour);
  const bool backgroundCounts = countsAsObject(greys.backgroundWord, objectColour);
  const bool outsideCounts = objectColour == invalidColour;
  const std::int64_t area = std::int64_t{cells.cw} * cells.ch;
  CellCounts counts(static_cast<std::size_t>(cells.cellCount()), 0);
  for (int r = 1; r <= cells.n; ++r) {
    const std::int64_t rowsInWork = intersect({cells.top(r), cells.bottom(r)}, rowsOf(work)).length();
    for (int c = 1; c <= cells.n; ++c) {
      const auto k = static_cast<std::size_t>(cells.index(r, c));
      const std::int64_t inWork = rowsInWork * layout.cellColumns[c].length();
      std::int64_t objectPixels = 0;
      for (const Tally& tally : tallies) objectPixels += tally[k];
      std::uint64_t count = 0;
      if (objectCounts) count += static_cast<std::uint64_t>(objectPixels);
      if (backgroundCounts) count += static_cast<std::uint64_t>(inWork - objectPixels);
      if (outsideCounts) count += static_cast<std::uint64_t>(area - inWork);
      counts[k] = truncateCount(count);
    }
  }
  return counts;
}

// Whether the view is copied from the work picture right after.
enum class ViewCopyFollows { No, Yes };

void binarizeForm(Controls& form, Area area, std::int32_t level, ViewCopyFollows viewCopyFollows) {
  if (area.empty()) return;
  const ConstSurface source = form.sourcePixels();
  if (viewCopyFollows == ViewCopyFollows::Yes) {
    if (std::optional<foundation::ViewCopy> view = form.viewCopy()) view->beforeWorkIsWritten();
  }
  binarizeAreas(source, form.workPixels(), {&area, 1}, level, form.objectColour());
}

}  // namespace

void morvask0(Controls& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2,
              std::int32_t level) {
  binarizeForm(form, {{x1, x2}, {y1, y2}}, level, ViewCopyFollows::No);
}

void binarizeBeforeViewCopy(Controls& form, Area area, std::int32_t level) {
  binarizeForm(form, area, level, ViewCopyFollows::Yes);
}

void binarizeAreas(ConstSurface source, Surface work, std::span<const Area> areas, std::int32_t level,
                   Colour objectColour, const SecondLevelMarks* second) {
  std::vector<Area> clipped;  // each area's part inside the work picture
  for (const Area& area : areas) {
    const Area c = intersect(area, Area{columnsOf(work), rowsOf(work)});
    if (!c.empty()) clipped.push_back(c);
  }
  if (clipped.empty()) return;
  const Span rows = foundation::rowsSpanned(clipped);
  const std::vector<std::int64_t> rowPixels = pixelsPerRow(clipped, rows);

  Greys greys(level, objectColour);
  greys.stream = worthStreaming(std::accumulate(rowPixels.begin(), rowPixels.end(), std::int64_t{0}));
  if (marksCover(second, level, clipped)) {
    foundation::forEachBalancedRowBand(rows.first, rowPixels, [&](std::int64_t first, std::int64_t last, int) {
      for (std::int64_t y = first; y <= last; ++y) {
        const std::uint16_t* rowMarks = second->marks.get() + (y - second->marked.rows.first) * second->groupsPerRow;
        PixelWord* workRow = work.row(static_cast<std::int32_t>(y));
        for (const Area& c : clipped) {
          if (!c.rows.contains(y)) continue;
          streamMarkedRow(rowMarks, c.columns.first - second->marked.columns.first, workRow + c.columns.first,
                          c.columns.length(), greys.objectWord, greys.backgroundWord);
        }
      }
      fenceStreamedStores();
    });
    return;
  }
  foundation::forEachBalancedRowBand(rows.first, rowPixels, [&](std::int64_t first, std::int64_t last, int) {
    for (std::int64_t y = first; y <= last; ++y) {
      const PixelWord* sourceRow = sourceRowAt(source, y);
      const PixelWord* nextSourceRow = y < last ? sourceRowAt(source, y + 1) : nullptr;
      PixelWord* workRow = work.row(static_cast<std::int32_t>(y));
      for (const Area& c : clipped) {
        if (nextSourceRow != nullptr && c.rows.contains(y + 1)) prefetchSpanStart(nextSourceRow, source.width, c.columns);
        if (c.rows.contains(y)) binarizeSpan(sourceRow, source.width, workRow, c.columns, greys);
      }
    }
    fenceIfStreamed(greys);
  });
}

CellCounts binarizeAndCount(ConstSurface source, Surface work, const CellGeometry& cells,
                            std::int32_t level, Colour objectColour, SecondLevelMarks* second) {
  if (second != nullptr) second->marks.reset();
  // Cells that wrapped past the 32-bit range are counted afterwards.
  if (!cells.cellsInsideRegion()) {
    const Area region = {{cells.x1, cells.x2}, {cells.y1, cells.y2}};
    binarizeAreas(source, work, {&region, 1}, level, objectColour);
    return countCells(work, cells, objectColour);
  }

  const PieceLayout layout(cells, work);
  const Span rows = intersect({cells.y1, cells.y2}, rowsOf(work));
  const std::int64_t cellRowsEnd = std::int64_t{cells.y1} + cells.n * std::int64_t{cells.ch};
  Greys greys(level, objectColour);
  greys.stream = worthStreaming(rows.length() * layout.columns.length());
  const bool sweep = !layout.columns.empty() && !rows.empty();
  if (second != nullptr && greys.stream && sweep) {
    second->marked = {layout.columns, rows};
    second->groupsPerRow = (layout.columns.length() + 15) / 16;
    // Without the memory for them the weak cells read the source again.
    second->marks.reset(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(second->groupsPerRow * rows.length())]);
  }
  const bool marking = second != nullptr && second->marks != nullptr;
  const int bands = sweep ? foundation::rowBandCount(rows.first, rows.last, layout.columns.length()) : 0;
  // One tally per band, summed afterwards, and the pieces' counts of a row:
  // allocated before the bands start, so that no band thread runs out of memory.
  std::vector<Tally> tallies(static_cast<std::size_t>(bands), Tally(static_cast<std::size_t>(cells.cellCount()), 0));
  std::vector<std::vector<std::int64_t>> pieceObjects(static_cast<std::size_t>(bands),
                                                      std::vector<std::int64_t>(layout.pieceEnds.size()));
  if (sweep) {
    foundation::forEachRowBand(rows.first, rows.last, layout.columns.length(),
                               [&](std::int64_t first, std::int64_t last, int band) {
                                 const auto b = static_cast<std::size_t>(band);
                                 for (std::int64_t y = first; y <= last; ++y) {
                                   const int r = y < cellRowsEnd ? static_cast<int>((y - cells.y1) / cells.ch) + 1 : 0;
                                   binarizeCellRow(source, work.row(static_cast<std::int32_t>(y)), y, r, cells,
                                                   layout, greys, tallies[b], pieceObjects[b]);
                                   if (marking) markSecondLevel(*second, source, y);
                                 }
                                 fenceIfStreamed(greys);
                               });
  }
  return countsOf(tallies, cells, layout, work, greys, objectColour);
}

namespace {

// How many of the bits first..first + count - 1 of the marks are set; with
// the processor's own popcount instruction where it has one, which the
// baseline instruction set lacks. Not under ThreadSanitizer: the loader runs
// the clones' resolver before the sanitizer's runtime is up, which crashes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
std::int64_t bitsSet(const std::uint16_t* marks, std::int64_t first, std::int64_t count) {
  std::int64_t set = 0;
  std::int64_t g = first / 16;
  if (const auto skip = static_cast<unsigned>(first % 16); skip != 0 && count > 0) {
    const auto take = static_cast<unsigned>(std::min<std::int64_t>(16 - skip, count));
    set += std::popcount((static_cast<unsigned>(marks[g]) >> skip) & ((1u << take) - 1));
    count -= take;
    ++g;
  }
  for (; count >= 64; count -= 64, g += 4) {
    std::uint64_t four;
    std::memcpy(&four, marks + g, sizeof four);
    set += std::popcount(four);
  }
  for (; count >= 16; count -= 16, ++g) set += std::popcount(static_cast<unsigned>(marks[g]));
  if (count > 0) set += std::popcount(static_cast<unsigned>(marks[g]) & ((1u << count) - 1));
  return set;
}

}  // namespace

struct FirstPassCount::State {
  ConstSurface source;
  CellGeometry cells;
  PieceLayout layout;
  Surface work;
  Greys greys;
  Colour objectColour;
  std::int64_t cellRowsEnd;
  std::vector<Tally> tallies;                     // by band
  std::vector<std::vector<std::uint16_t>> marks;  // by band: a row's pixels that reach the level
};

FirstPassCount::FirstPassCount(ConstSurface source, Surface work, const CellGeometry& cells, std::int32_t level,
                               Colour objectColour) {
  if (!cells.cellsInsideRegion()) throw std::invalid_argument("cells outside their region");
  const PieceLayout layout(cells, work);
  const Span rows = intersect({cells.y1, cells.y2}, rowsOf(work));
  const bool sweep = !layout.columns.empty() && !rows.empty();
  const auto bands =
      static_cast<std::size_t>(sweep ? foundation::rowBandCount(rows.first, rows.last, layout.columns.length()) : 0);
  const auto groups = static_cast<std::size_t>((layout.columns.length() + 15) / 16);
  state_.reset(new State{source, cells, layout, work, Greys(level, objectColour), objectColour,
                         std::int64_t{cells.y1} + cells.n * std::int64_t{cells.ch},
                         std::vector<Tally>(bands, Tally(static_cast<std::size_t>(cells.cellCount()), 0)),
                         std::vector<std::vector<std::uint16_t>>(bands, std::vector<std::uint16_t>(groups))});
}

FirstPassCount::~FirstPassCount() = default;

// The row marked whole by the vector kernels, then each cell's marks counted.
void FirstPassCount::countRow(std::int64_t y, int band) {
  State& s = *state_;
  const auto b = static_cast<std::size_t>(band);
  if (b >= s.tallies.size()) throw std::logic_error("a band the first pass's count was not cut into");
  if (y >= s.cellRowsEnd) return;  // below the cells: nothing to count
  const int r = static_cast<int>((y - s.cells.y1) / s.cells.ch) + 1;
  const Span columns = s.layout.columns;
  const PixelWord* sourceRow = sourceRowAt(s.source, y);
  const Span inside =
      sourceRow != nullptr ? intersect(columns, {0, std::int64_t{s.source.width} - 1}) : Span{0, -1};  // starts with columns
  if (!inside.empty()) markRow(sourceRow + inside.first, s.marks[b].data(), inside.length(), s.greys.lineThreshold().threshold);
  const std::int64_t insideEnd = inside.empty() ? columns.first : inside.last + 1;
  for (int c = 1; c <= s.cells.n; ++c) {
    const Span cell = s.layout.cellColumns[c];
    if (cell.empty()) continue;
    const Span marked = intersect(cell, {columns.first, insideEnd - 1});
    std::int64_t objects = marked.empty() ? 0 : bitsSet(s.marks[b].data(), marked.first - columns.first, marked.length());
    if (s.greys.outsideIsObject()) objects += cell.length() - (marked.empty() ? 0 : marked.length());
    s.tallies[b][static_cast<std::size_t>(s.cells.index(r, c))] += objects;
  }
}

bool FirstPassCount::countsFromHistograms() const {
  const State& s = *state_;
  const CellGeometry& cells = s.cells;
  const std::int64_t width = std::min(s.source.width, s.work.width);
  const std::int64_t height = std::min(s.source.height, s.work.height);
  return s.source.bits != nullptr && !cells.cellsEmpty() && cells.left(1) >= 0 && cells.top(1) >= 0 &&
         cells.right(cells.n) < width && cells.bottom(cells.n) < height;
}

std::int64_t FirstPassCount::reaching(const Histogram& histogram) const {
  const std::int32_t threshold = state_->greys.lineThreshold().threshold;
  return std::accumulate(histogram.begin() + threshold, histogram.end(), std::int64_t{0});
}

void FirstPassCount::addObjects(int r, int c, std::int64_t objects) {
  State& s = *state_;
  if (s.tallies.empty()) throw std::logic_error("no cells in the picture to count");
  s.tallies.front()[static_cast<std::size_t>(s.cells.index(r, c))] += objects;
}

CellCounts FirstPassCount::counts() const {
  const State& s = *state_;
  return countsOf(s.tallies, s.cells, s.layout, s.work, s.greys, s.objectColour);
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
