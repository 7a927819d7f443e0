/*
 * Reads and writes the pixels of a pane's bitmap, with every write going through Surface() and
 * every read or bounds check through ConstSurface().
 */
#include "platform/canvas.h"

#include "foundation/outline.h"
#include "platform/image.h"
#include "platform/pixels_of.h"

namespace platform {
std::int32_t TCanvas::Pixel(std::int32_t x, std::int32_t y) {
  const foundation::ConstSurface pixels = ConstSurface();
  // The bounds test comes first, so a row is looked up only for a point inside.
  return pixels.contains(x, y) ? foundation::colourOf(pixels.row(y)[x]) : foundation::invalidColour;
}

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, std::int32_t colour) {
  // Checked before the write access, which would copy a shared bitmap.
  if (!ConstSurface().contains(x, y)) return;
  Surface().row(y)[x] = foundation::wordOf(colour);
}

foundation::Surface TCanvas::Surface() {
  const foundation::Surface pixels = pixelsOf(owner_.bitmapPicture().MutableBitmap());
  // The update is requested before the caller has written anything; each call requests another, so
  // loops should fetch the surface once.
  owner_.update();
  return pixels;
}

void TCanvas::Outline(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                      std::int32_t colour) {
  foundation::fillAreas(Surface(), foundation::outlineSides(left, top, right, bottom), foundation::wordOf(colour));
}

foundation::ConstSurface TCanvas::ConstSurface() { return pixelsOf(owner_.bitmapPicture().Bitmap()); }

}  // namespace platform
