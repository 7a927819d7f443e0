#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace segmentation {

// The n x n partition of the inclusive region x1..x2, y1..y2: the window's
// grid has n = 9, the batch may ask for finer ones. Row r goes with y and ch,
// column c with x and cw; r and c are 1..n. Every sum and product wraps at 32
// bits, as the fields' values do.
struct CellGeometry {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  std::int32_t cw = 0;  // (x2 - x1 + 1) div n
  std::int32_t ch = 0;  // (y2 - y1 + 1) div n
  int n = 9;            // cells a side

  static CellGeometry of(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int n = 9);

  std::int32_t left(int c) const;
  std::int32_t right(int c) const;   // left(c) + cw - 1
  std::int32_t top(int r) const;
  std::int32_t bottom(int r) const;  // top(r) + ch - 1

  // The analysis's second pass stretches the last column to x2 and the last
  // row to y2.
  std::int32_t extendedRight(int c) const { return c == n ? x2 : right(c); }
  std::int32_t extendedBottom(int r) const { return r == n ? y2 : bottom(r); }

  int cellCount() const { return n * n; }
  // Index of cell (r, c): row by row from the top.
  int index(int r, int c) const { return (r - 1) * n + (c - 1); }

  bool cellsEmpty() const { return cw <= 0 || ch <= 0; }
  // True when every cell lies inside the region (cells that wrapped past the
  // 32-bit range do not).
  bool cellsInsideRegion() const;
};

// Counts of the cells, index CellGeometry::index(r, c): row by row from the top.
using CellCounts = std::vector<std::int32_t>;

}  // namespace segmentation
