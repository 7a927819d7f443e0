#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace oracle {

// Cell (r, c) of the n x n cells of the region x1..x2, y1..y2, by the rule's
// words: cells cw = (x2 - x1 + 1) div n wide and ch = (y2 - y1 + 1) div n
// high, column c from x1 + (c - 1) * cw to x1 + c * cw - 1, row r likewise
// from y1; the remainder strip belongs to no cell. Every sum and product
// wraps at 32 bits, as the fields' values do.
struct PlainCell {
  std::int64_t left, right, top, bottom;
};
PlainCell plainCell(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, int n, int r, int c);

// Part j (0-based) of `parts` of the span first..last of length L: from
// first + j * L div parts to first + (j + 1) * L div parts - 1.
struct PlainSpan {
  std::int64_t first, last;
};
PlainSpan plainPart(std::int64_t first, std::int64_t last, int parts, int j);

// The red component of pixel (x, y), or -1 outside the picture.
using RedAt = std::function<int(std::int64_t x, std::int64_t y)>;

// The automatic level of each cell, row by row from the top, worked out
// pixel by pixel: every level tried, each pixel put into its class one by
// one.
std::vector<std::int32_t> plainAutomaticLevels(const RedAt& red, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                                               std::int64_t y2, int n);

}  // namespace oracle
