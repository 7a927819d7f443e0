/*
 * Splits a rectangle's outline into four one-pixel-thick areas, and fills lists of areas on a
 * surface, sharing the rows among threads when there is enough work.
 */
#include "foundation/outline.h"

#include <algorithm>

#include "foundation/row_bands.h"

namespace foundation {

std::vector<Area> outlineSides(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  if (right <= left || bottom <= top) return {};
  const Span columns = {left, std::int64_t{right} - 1};
  const Span rows = {top, std::int64_t{bottom} - 1};
  // The corners belong to two sides each, which is harmless because one word fills them all. For
  // (2, 3, 6, 5) the sides lie on rows 3 and 4 and columns 2 and 5.
  return {{columns, {rows.first, rows.first}},
          {columns, {rows.last, rows.last}},
          {{columns.first, columns.first}, rows},
          {{columns.last, columns.last}, rows}};
}

void fillAreas(Surface surface, std::span<const Area> areas, PixelWord word) {
  const Area inside = {{0, std::int64_t{surface.width} - 1}, {0, std::int64_t{surface.height} - 1}};
  std::vector<Area> parts;
  std::int64_t pixels = 0;
  for (const Area& area : areas) {
    const Area part = intersect(area, inside);
    if (part.empty()) continue;
    parts.push_back(part);
    pixels += part.columns.length() * part.rows.length();
  }
  // rowsSpanned needs at least one area, and the division below needs a row count above zero.
  if (parts.empty()) return;
  const Span rows = rowsSpanned(parts);
  // The row cost is an average: a 1000 by 1000 outline has 4000 pixels over 1000 rows, so 4 + 256
  // = 260 a row, which stays in one band.
  forEachRowBand(rows.first, rows.last, pixels / rows.length() + rowTouchCost,
                 [&](std::int64_t first, std::int64_t last, int) {
                   for (std::int64_t y = first; y <= last; ++y) {
                     PixelWord* row = surface.row(static_cast<std::int32_t>(y));
                     for (const Area& part : parts) {
                       if (part.rows.contains(y)) std::fill(row + part.columns.first, row + part.columns.last + 1, word);
                     }
                   }
                 });
}

}  // namespace foundation
