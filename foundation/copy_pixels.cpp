/*
 * Clips the requested area to what both surfaces hold, then copies it row by row in parallel
 * bands.
 */
#include "foundation/copy_pixels.h"

#include <algorithm>
#include <cstring>

#include "foundation/row_bands.h"

namespace foundation {

void copyPixels(ConstSurface from, Surface to, const RowCopied& copied) {
  copyPixels(from, to, {{0, std::int64_t{from.width} - 1}, {0, std::int64_t{from.height} - 1}}, copied);
}

void copyPixels(ConstSurface from, Surface to, Area area, const RowCopied& copied) {
  // Spans are inclusive: widths 100 and 80 give columns 0..79, and a zero width gives 0..-1, which
  // is empty.
  const Area common = {{0, std::int64_t{std::min(from.width, to.width)} - 1},
                       {0, std::int64_t{std::min(from.height, to.height)} - 1}};
  const Area part = intersect(area, common);
  if (part.empty()) return;
  const std::size_t rowBytes = sizeof(PixelWord) * static_cast<std::size_t>(part.columns.length());
  // With the row cost, one column of 4096 rows counts as 257 * 4096 pixels, worth up to four bands
  // instead of one.
  forEachRowBand(part.rows.first, part.rows.last, part.columns.length() + rowTouchCost, [&](std::int64_t first, std::int64_t last, int) {
    for (std::int64_t y = first; y <= last; ++y) {
      const auto row = static_cast<std::int32_t>(y);
      std::memcpy(to.row(row) + part.columns.first, from.row(row) + part.columns.first, rowBytes);
      // The pointer is to the source row's column 0, even when the part starts further right.
      if (copied) copied(row, from.row(row));
    }
  });
}

}  // namespace foundation
