#pragma once

#include <QColor>
#include <cstdint>

#include "segmentation/surface.h"

namespace platform {

class TImage;

enum class TBrushStyle { bsSolid, bsClear };

struct TBrush {
  TBrushStyle Style = TBrushStyle::bsSolid;
  std::int32_t Color = 0x00FFFFFF;  // 0x00BBGGRR
};

struct TPen {
  int Width = 1;
  std::int32_t Color = 0;  // 0x00BBGGRR
};

inline constexpr std::int32_t clRed = 0x000000FF;

// The drawing surface of a pane's bitmap. Every access first makes sure the
// pane holds a bitmap (see TImage::Canvas).
class TCanvas {
 public:
  explicit TCanvas(TImage& owner) : owner_(owner) {}

  // 0x00BBGGRR, or -1 outside the bitmap.
  std::int32_t pixel(std::int32_t x, std::int32_t y);
  // Outside the bitmap nothing happens.
  void setPixel(std::int32_t x, std::int32_t y, std::int32_t colour);

  TBrush Brush;
  TPen Pen;
  // Outline (and, with a solid brush, fill) of the rectangle whose right and
  // bottom coordinates are exclusive.
  void Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  // Whole rows for fast loops. surface() detaches the bitmap and marks the
  // pane changed; constSurface() reads without copying.
  segmentation::Surface surface();
  segmentation::ConstSurface constSurface();

 private:
  TImage& owner_;
};

}  // namespace platform
