#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/controls.h"

namespace segmentation {

// Binarizes the whole region of `cells` (x1..x2, y1..y2, the remainder strip
// included) with a level for each pixel interpolated bilinearly between the
// levels of the four nearest cell centres, so that no step shows where cells
// meet. Cell (r, c) has its centre at left(c) + (cw - 1) / 2, top(r) +
// (ch - 1) / 2; beyond the outer centres the level of the nearest row or
// column of centres holds. Levels, index cells.index(r, c), are first kept
// within -1..256, beyond which a level has the same effect on a pixel of its
// own. As in the binarization routine a pixel becomes the object colour where
// its intensity (-1 outside the source) is at least its level, and only the
// region's pixels inside the work picture are written. Throws for cells more
// than maxSmoothCellSide pixels wide or high, beyond exact 64-bit arithmetic,
// and for cells that wrap past the 32-bit range.
//
// `alsoPerRow`, where given, is called with each row y of the region inside
// the work picture and its band (as forEachRowBand cuts those rows for the
// region's columns inside the work picture) just before the row is written,
// while its source pixels are about to be read anyway.
using RowVisitor = std::function<void(std::int64_t y, int band)>;
void binarizeSmoothly(foundation::ConstSurface source, foundation::Surface work, const CellGeometry& cells,
                      std::span<const std::int32_t> levels, foundation::Colour objectColour,
                      const RowVisitor& alsoPerRow = {});

inline constexpr std::int32_t maxSmoothCellSide = 1 << 20;

// Whether binarizeSmoothly over `cells` writes every pixel of their region
// inside the work picture, rather than nothing (empty cells) or throwing.
bool smoothWritesRegion(const CellGeometry& cells);

// The cells of the region as the form's fields give it, cellsPerSide a side.
CellGeometry regionCells(const Controls& form, int cellsPerSide);

// The form's region binarized again by binarizeSmoothly between `levels`,
// the view letting go of the work picture's pixels first.
void smoothRegion(Controls& form, const CellGeometry& cells, std::span<const std::int32_t> levels,
                  const RowVisitor& alsoPerRow = {});

// The batch's smooth threshold over a form whose grid holds its final levels:
// smoothRegion with each grid field's text read as a number as its level.
// Nothing happens when the cells are empty.
void smoothGrid(Controls& form, int cellsPerSide = 9);

}  // namespace segmentation
