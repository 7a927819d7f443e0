#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/span.h"
#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/cell_histograms.h"
#include "segmentation/controls.h"

namespace segmentation {

// The binarization routine: every pixel of columns x1..x2 and rows y1..y2 (inclusive) of the
// work picture becomes grey(object colour) where the source pixel's intensity
// is at least `level`, grey(background colour) elsewhere. Reads outside the
// source have intensity -1; writes outside the work picture are lost.
// When x2 < x1 or y2 < y1 neither picture is touched; otherwise the source is
// fetched first, then the work picture (either may throw).
void morvask0(Controls& form, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2,
              std::int32_t level);

// morvask0 over `area` for a command that copies the work picture to the
// view next: between fetching the source and the work picture, the view lets
// go of the work picture's pixels (ViewCopy::beforeWorkIsWritten).
void binarizeBeforeViewCopy(Controls& form, foundation::Area area, std::int32_t level);

// Which pixels of the analysis's region reach a second level, noted in its
// first pass where that sweep reads every source pixel anyway: a second pass
// at that level over parts of the region then writes from the notes and
// reads no source pixel again, which is what costs most where the parts are
// narrow. Bit k of a row's notes tells the pixel at marked.columns.first + k.
struct SecondLevelMarks {
  explicit SecondLevelMarks(std::int32_t level) : level(level) {}

  std::int32_t level;
  foundation::Area marked = {{0, -1}, {0, -1}};  // nothing until a first pass notes it
  std::int64_t groupsPerRow = 0;
  std::unique_ptr<std::uint16_t[]> marks;
};

// The binarization over surfaces already fetched, of each area in turn, at
// one level, in a single parallel sweep. Only the parts of the areas inside
// the work picture are visited. Since every pixel's result depends only on
// its source pixel, the level and the object colour, order and overlaps do
// not matter. Where `second` holds notes of this level that cover the areas,
// they are written from the notes.
void binarizeAreas(foundation::ConstSurface source, foundation::Surface work, std::span<const foundation::Area> areas,
                   std::int32_t level, foundation::Colour objectColour, const SecondLevelMarks* second = nullptr);

// The analysis's first pass and count: binarizes the region of `cells` and
// counts, per cell, the pixels that then read back with intensity equal to the
// object colour. While the cells lie inside the region the count is taken from
// the pixels as they are written, in the same sweep. In that sweep, over a
// picture large enough to stream, `second` gets its notes.
CellCounts binarizeAndCount(foundation::ConstSurface source, foundation::Surface work,
                            const CellGeometry& cells, std::int32_t level,
                            foundation::Colour objectColour, SecondLevelMarks* second = nullptr);

// The counts binarizeAndCount gives, taken from the source a row at a time
// without writing the work picture, by a sweep of the caller's that reads
// the source anyway: the rows of the region inside the work picture, each
// once, cut into bands as forEachRowBand cuts them for the region's columns
// inside the work picture; rows of different bands may be counted at once.
// The cells must lie inside their region.
class FirstPassCount {
 public:
  FirstPassCount(foundation::ConstSurface source, foundation::Surface work, const CellGeometry& cells,
                 std::int32_t level, foundation::Colour objectColour);
  ~FirstPassCount();
  FirstPassCount(const FirstPassCount&) = delete;
  FirstPassCount& operator=(const FirstPassCount&) = delete;

  void countRow(std::int64_t y, int band);
  CellCounts counts() const;

  // Whether every cell lies inside both pictures: a cell's count then comes
  // from the histograms of its pixels' red components as well, without
  // their rows (addObjects, reaching).
  bool countsFromHistograms() const;
  // How many pixels of a histogram reach the level.
  std::int64_t reaching(const Histogram& histogram) const;
  // Adds object pixels to cell (r, c); on one thread, with no rows counted.
  void addObjects(int r, int c, std::int64_t objects);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Counts the work picture's cells as they stand, for cells that are not
// covered by a binarization just done.
CellCounts countCells(foundation::ConstSurface work, const CellGeometry& cells,
                      foundation::Colour objectColour);

}  // namespace segmentation
