#pragma once

#include <cstdint>

#include "foundation/surface.h"

namespace platform {

class TImage;

// The drawing surface of a pane's bitmap. Every access first makes sure the
// pane holds a bitmap (see TImage::Canvas).
class TCanvas {
 public:
  explicit TCanvas(TImage& owner) : owner_(owner) {}

  // 0x00BBGGRR, or -1 outside the bitmap.
  std::int32_t pixel(std::int32_t x, std::int32_t y);
  // Outside the bitmap nothing happens.
  void setPixel(std::int32_t x, std::int32_t y, std::int32_t colour);

  // Whole rows for fast loops. surface() detaches the bitmap and marks the
  // pane changed; constSurface() reads without copying.
  foundation::Surface surface();
  foundation::ConstSurface constSurface();

 private:
  TImage& owner_;
};

}  // namespace platform
