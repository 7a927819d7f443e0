#include "foundation/outline.h"

#include <algorithm>

namespace foundation {

std::vector<Area> outlineSides(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  if (right <= left || bottom <= top) return {};
  const Span columns = {left, std::int64_t{right} - 1};
  const Span rows = {top, std::int64_t{bottom} - 1};
  return {{columns, {rows.first, rows.first}},
          {columns, {rows.last, rows.last}},
          {{columns.first, columns.first}, rows},
          {{columns.last, columns.last}, rows}};
}

void fillAreas(Surface surface, std::span<const Area> areas, PixelWord word) {
  const Area inside = {{0, std::int64_t{surface.width} - 1}, {0, std::int64_t{surface.height} - 1}};
  for (const Area& area : areas) {
    const Area part = intersect(area, inside);
    if (part.empty()) continue;
    for (std::int64_t y = part.rows.first; y <= part.rows.last; ++y) {
      PixelWord* row = surface.row(static_cast<std::int32_t>(y));
      std::fill(row + part.columns.first, row + part.columns.last + 1, word);
    }
  }
}

}  // namespace foundation
