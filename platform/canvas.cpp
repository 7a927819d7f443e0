#include "platform/canvas.h"

#include <algorithm>

#include "platform/image.h"

namespace platform {
namespace {

segmentation::PixelWord* wordAt(QImage& image, std::int32_t x, std::int32_t y) {
  return reinterpret_cast<segmentation::PixelWord*>(image.scanLine(y)) + x;
}

// Fills the half-open rectangle, clipped to the bitmap.
void fill(QImage& image, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
          std::int32_t colour) {
  left = std::max<std::int64_t>(left, 0);
  top = std::max<std::int64_t>(top, 0);
  right = std::min<std::int64_t>(right, image.width());
  bottom = std::min<std::int64_t>(bottom, image.height());
  if (left >= right || top >= bottom) return;
  const segmentation::PixelWord word = segmentation::wordOf(colour);
  for (auto y = static_cast<std::int32_t>(top); y < bottom; ++y) {
    segmentation::PixelWord* row = wordAt(image, 0, y);
    std::fill(row + left, row + right, word);
  }
}

}  // namespace

std::int32_t TCanvas::pixel(std::int32_t x, std::int32_t y) {
  const QImage& image = owner_.bitmapPicture().bitmap();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return segmentation::invalidColour;
  const auto* row = reinterpret_cast<const segmentation::PixelWord*>(image.constScanLine(y));
  return segmentation::colourOf(row[x]);
}

void TCanvas::setPixel(std::int32_t x, std::int32_t y, std::int32_t colour) {
  TPicture& picture = owner_.bitmapPicture();
  const QImage& current = picture.bitmap();
  if (x < 0 || y < 0 || x >= current.width() || y >= current.height()) return;
  *wordAt(picture.mutableBitmap(), x, y) = segmentation::wordOf(colour);
  owner_.update();
}

void TCanvas::Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  QImage& image = owner_.bitmapPicture().mutableBitmap();
  // Corners in either order, as the drawing interface accepts them. The pen
  // is one pixel wide, inside the rectangle.
  const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (right - left < 1 || bottom - top < 1) return;
  if (Brush.Style == TBrushStyle::bsSolid) fill(image, left + 1, top + 1, right - 1, bottom - 1, Brush.Color);
  fill(image, left, top, right, top + 1, Pen.Color);
  fill(image, left, bottom - 1, right, bottom, Pen.Color);
  fill(image, left, top, left + 1, bottom, Pen.Color);
  fill(image, right - 1, top, right, bottom, Pen.Color);
  owner_.update();
}

segmentation::Surface TCanvas::surface() {
  QImage& image = owner_.bitmapPicture().mutableBitmap();
  owner_.update();
  if (image.isNull()) return {};
  return {reinterpret_cast<segmentation::PixelWord*>(image.bits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(segmentation::PixelWord))};
}

segmentation::ConstSurface TCanvas::constSurface() {
  const QImage& image = owner_.bitmapPicture().bitmap();
  if (image.isNull()) return {};
  return {reinterpret_cast<const segmentation::PixelWord*>(image.constBits()), image.width(), image.height(),
          image.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(segmentation::PixelWord))};
}

}  // namespace platform
