/*
 * Computes the cell size once, in of, and derives each cell's edges from it and the region's first
 * corner.
 */
#include "segmentation/cell_geometry.h"

#include "segmentation/wrapping.h"

namespace segmentation {

CellGeometry CellGeometry::of(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int n) {
  CellGeometry cells;
  cells.n = n;
  cells.x1 = x1;
  cells.y1 = y1;
  cells.x2 = x2;
  cells.y2 = y2;
  // Division truncates: a width of 1 to n - 1 gives cw = 0, and each cell then ends one before it
  // starts.
  cells.cw = wrappingAdd(wrappingSub(x2, x1), 1) / n;
  cells.ch = wrappingAdd(wrappingSub(y2, y1), 1) / n;
  return cells;
}

std::int32_t CellGeometry::left(int c) const { return wrappingAdd(x1, wrappingMul(c - 1, cw)); }
std::int32_t CellGeometry::right(int c) const { return wrappingSub(wrappingAdd(left(c), cw), 1); }
std::int32_t CellGeometry::top(int r) const { return wrappingAdd(y1, wrappingMul(r - 1, ch)); }
std::int32_t CellGeometry::bottom(int r) const { return wrappingSub(wrappingAdd(top(r), ch), 1); }

bool CellGeometry::cellsInsideRegion() const {
  // Summed in 64 bits to expose wrapping: x1 = 2000000000 with x2 = -2000000000 gives cw =
  // 32774144, but the last column, 2294967295, lies past x2.
  const std::int64_t lastCellColumn = std::int64_t{x1} + n * std::int64_t{cw} - 1;
  const std::int64_t lastCellRow = std::int64_t{y1} + n * std::int64_t{ch} - 1;
  return cw > 0 && ch > 0 && lastCellColumn <= x2 && lastCellRow <= y2;
}

}  // namespace segmentation
