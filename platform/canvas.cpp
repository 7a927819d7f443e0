#include "platform/canvas.h"

#include "platform/image.h"

namespace platform {
std::int32_t TCanvas::Pixel(std::int32_t x, std::int32_t y) {
  const foundation::ConstSurface pixels = ConstSurface();
  return pixels.contains(x, y) ? foundation::colourOf(pixels.row(y)[x]) : foundation::invalidColour;
}

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, std::int32_t colour) {
  // Checked before the write access, which would copy a shared bitmap.
  if (!ConstSurface().contains(x, y)) return;
  Surface().row(y)[x] = foundation::wordOf(colour);
}

foundation::Surface TCanvas::Surface() {
  const foundation::Surface pixels = pixelsOf(owner_.bitmapPicture().MutableBitmap());
  owner_.update();
  return pixels;
}

foundation::ConstSurface TCanvas::ConstSurface() { return pixelsOf(owner_.bitmapPicture().Bitmap()); }

}  // namespace platform
