/*
 * Converts pixel by pixel between QImage and the oracle's picture, so that drawn images can be
 * compared with computed ones.
 */
#include "tests/oracle/qimage_pictures.h"

namespace oracle {

Picture pictureOf(const QImage& image) {
  Picture picture = Picture::bitmap(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb rgb = image.pixel(x, y);
      // QRgb keeps red in the third byte and Picture keeps it in the lowest, so red and blue
      // change places; alpha is dropped.
      picture.setPixel(x, y, qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16);
    }
  }
  return picture;
}

QImage imageOf(const Picture& picture) {
  QImage image(picture.width(), picture.height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const Colour colour = picture.pixel(x, y);
      image.setPixel(x, y, qRgb(colour & 255, (colour >> 8) & 255, (colour >> 16) & 255));
    }
  }
  return image;
}

}  // namespace oracle
