/*
 * Turns a strided array of 8-bit or 16-bit samples into a bitmap of 32-bit pixel words. The size
 * is checked before the bitmap is allocated; then each row is gathered through the strides and, if
 * it has alpha, blended over white once it is complete.
 */
#include "python/src/array_picture.h"

#include <cstring>

#include "codecs/pixel_conversion.h"
#include "codecs/scan_reader.h"
#include "codecs/picture_limits.h"

namespace morvask55_python {
namespace {

// Strides may put a 16-bit sample at an odd address, so it is copied out rather than read through
// a wider pointer.
std::uint32_t sampleAt(const unsigned char* at, int bytes) {
  if (bytes == 1) return *at;
  std::uint16_t deep;
  std::memcpy(&deep, at, sizeof deep);
  return codecs::roundTo8Bits(deep);
}

}  // namespace

codecs::Bitmap pictureOfArray(const ArrayPixels& pixels) {
  codecs::checkDimensions(pixels.width, pixels.height, codecs::Limits{.maxPixels = codecs::maxPicturePixels()},
                          "Array");
  codecs::Bitmap picture(static_cast<std::int32_t>(pixels.width), static_cast<std::int32_t>(pixels.height));
  const foundation::Surface surface = picture.pixels();
  const bool grey = pixels.channels == 1;
  const bool alpha = pixels.channels == 4;
  for (std::int32_t y = 0; y < surface.height; ++y) {
    // Strides may be negative: with rowStride -200, row 3 starts at data - 600.
    const unsigned char* source = pixels.data + y * pixels.rowStride;
    foundation::PixelWord* row = surface.row(y);
    for (std::int32_t x = 0; x < surface.width; ++x, source += pixels.columnStride) {
      const std::uint32_t red = sampleAt(source, pixels.sampleBytes);
      const std::uint32_t green = grey ? red : sampleAt(source + pixels.channelStride, pixels.sampleBytes);
      const std::uint32_t blue = grey ? red : sampleAt(source + 2 * pixels.channelStride, pixels.sampleBytes);
      const std::uint32_t opacity = alpha ? sampleAt(source + 3 * pixels.channelStride, pixels.sampleBytes) : 0xFFu;
      // Red takes the lowest byte: red 1, green 2, blue 3 and opacity 255 give 0xFF030201.
      row[x] = red | green << 8 | blue << 16 | opacity << 24;
    }
    if (alpha) codecs::layStraightAlphaOverWhite(row, surface.width);
  }
  return picture;
}

}  // namespace morvask55_python
