#pragma once

#include <cstdint>
#include <span>

#include "foundation/span.h"
#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"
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

// The binarization over surfaces already fetched, of each area in turn, at
// one level, in a single parallel sweep. Only the parts of the areas inside
// the work picture are visited. Since every pixel's result depends only on
// its source pixel, the level and the object colour, order and overlaps do
// not matter.
void binarizeAreas(foundation::ConstSurface source, foundation::Surface work, std::span<const foundation::Area> areas,
                   std::int32_t level, foundation::Colour objectColour);

// The analysis's first pass and count: binarizes the region of `cells` and
// counts, per cell, the pixels that then read back with intensity equal to the
// object colour. While the cells lie inside the region the count is taken from
// the pixels as they are written, in the same sweep.
CellCounts binarizeAndCount(foundation::ConstSurface source, foundation::Surface work,
                            const CellGeometry& cells, std::int32_t level,
                            foundation::Colour objectColour);

// Counts the work picture's cells as they stand, for cells that are not
// covered by a binarization just done.
CellCounts countCells(foundation::ConstSurface work, const CellGeometry& cells,
                      foundation::Colour objectColour);

}  // namespace segmentation
