#pragma once

#include <array>
#include <cstdint>

namespace segmentation {

// The 9 x 9 partition of the inclusive region x1..x2, y1..y2. Row r goes with
// y and ch, column c with x and cw; r and c are 1..9. Every sum and product
// wraps at 32 bits, as the fields' values do.
struct CellGeometry {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  std::int32_t cw = 0;  // (x2 - x1 + 1) div 9
  std::int32_t ch = 0;  // (y2 - y1 + 1) div 9

  static CellGeometry of(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  std::int32_t left(int c) const;
  std::int32_t right(int c) const;   // left(c) + cw - 1
  std::int32_t top(int r) const;
  std::int32_t bottom(int r) const;  // top(r) + ch - 1

  // The analysis's second pass stretches column 9 to x2 and row 9 to y2.
  std::int32_t extendedRight(int c) const { return c == 9 ? x2 : right(c); }
  std::int32_t extendedBottom(int r) const { return r == 9 ? y2 : bottom(r); }

  bool cellsEmpty() const { return cw <= 0 || ch <= 0; }
  // True when every cell lies inside the region (cells that wrapped past the
  // 32-bit range do not).
  bool cellsInsideRegion() const;
};

// Counts of the 81 cells, index (r - 1) * 9 + (c - 1): row by row from the top.
using CellCounts = std::array<std::int32_t, 81>;

constexpr int cellIndex(int row, int column) { return (row - 1) * 9 + (column - 1); }

}  // namespace segmentation
