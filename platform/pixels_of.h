#pragma once

#include <QImage>
#include <cstddef>

#include "foundation/surface.h"

namespace platform {

// The pixels of an RGBX8888 image as the segmentation code reads and writes
// them; the non-const one detaches the image.
inline foundation::ConstSurface pixelsOf(const QImage& image) {
  return {reinterpret_cast<const foundation::PixelWord*>(image.constBits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(foundation::PixelWord))};
}

inline foundation::Surface pixelsOf(QImage& image) {
  return {reinterpret_cast<foundation::PixelWord*>(image.bits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(foundation::PixelWord))};
}

}  // namespace platform
