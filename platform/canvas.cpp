#include "platform/canvas.h"

#include "platform/image.h"

namespace platform {
std::int32_t TCanvas::pixel(std::int32_t x, std::int32_t y) {
  const segmentation::ConstSurface pixels = constSurface();
  return pixels.contains(x, y) ? segmentation::colourOf(pixels.row(y)[x]) : segmentation::invalidColour;
}

void TCanvas::setPixel(std::int32_t x, std::int32_t y, std::int32_t colour) {
  // Checked before the write access, which would copy a shared bitmap.
  if (!constSurface().contains(x, y)) return;
  surface().row(y)[x] = segmentation::wordOf(colour);
}

segmentation::Surface TCanvas::surface() {
  const segmentation::Surface pixels = pixelsOf(owner_.bitmapPicture().mutableBitmap());
  owner_.update();
  return pixels;
}

segmentation::ConstSurface TCanvas::constSurface() { return pixelsOf(owner_.bitmapPicture().bitmap()); }

}  // namespace platform
