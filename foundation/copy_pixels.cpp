#include "foundation/copy_pixels.h"

#include <algorithm>
#include <cstring>

#include "foundation/row_bands.h"

namespace foundation {

void copyPixels(ConstSurface from, Surface to) {
  const std::int32_t width = std::min(from.width, to.width);
  const std::int32_t height = std::min(from.height, to.height);
  if (width <= 0 || height <= 0) return;
  const std::size_t rowBytes = sizeof(PixelWord) * static_cast<std::size_t>(width);
  forEachRowBand(0, height - 1, width, [&](std::int64_t first, std::int64_t last, int) {
    for (std::int64_t y = first; y <= last; ++y) {
      const auto row = static_cast<std::int32_t>(y);
      std::memcpy(to.row(row), from.row(row), rowBytes);
    }
  });
}

}  // namespace foundation
