#pragma once

#include <QColor>
#include <QImage>
#include <cstddef>
#include <cstdint>

#include "foundation/surface.h"

namespace platform {

// The pixels of an RGBX8888 image as the segmentation code reads and writes
// them; the non-const one detaches the image.
inline foundation::ConstSurface pixelsOf(const QImage& image) {
  return {reinterpret_cast<const foundation::PixelWord*>(image.constBits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(foundation::PixelWord))};
}

// A colour (0x00BBGGRR, as in a pixel's word) as Qt takes it.
inline QColor qColourOf(foundation::Colour colour) {
  const auto bits = static_cast<std::uint32_t>(colour);
  return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                static_cast<int>((bits >> 16) & 0xFFu));
}

inline foundation::Surface pixelsOf(QImage& image) {
  return {reinterpret_cast<foundation::PixelWord*>(image.bits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(foundation::PixelWord))};
}

}  // namespace platform
