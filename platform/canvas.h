#pragma once

#include <cstdint>

#include "foundation/surface.h"

namespace platform {

class TImage;

// The drawing surface of a pane's bitmap: the one way to write its pixels.
// Every access first makes sure the pane holds a bitmap (see TImage::Canvas);
// every write access repaints the pane.
class TCanvas {
 public:
  explicit TCanvas(TImage& owner) : owner_(owner) {}

  // 0x00BBGGRR, or -1 outside the bitmap.
  std::int32_t Pixel(std::int32_t x, std::int32_t y);
  // Outside the bitmap nothing happens.
  void SetPixel(std::int32_t x, std::int32_t y, std::int32_t colour);

  // Whole rows for fast loops. Surface() detaches the bitmap and marks the
  // pane changed; ConstSurface() reads without copying.
  foundation::Surface Surface();
  foundation::ConstSurface ConstSurface();

  // The 1-pixel outline that Rectangle(left, top, right, bottom) draws with a
  // clear brush, in `colour`: right and bottom are exclusive.
  void Outline(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, std::int32_t colour);

 private:
  TImage& owner_;
};

}  // namespace platform
