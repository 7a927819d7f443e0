// A scan lit unevenly, written as a 24-bit BMP: made here so that no file is needed.
#pragma once

#include <QImage>
#include <QString>
#include <algorithm>

namespace batch_test {

// The red byte climbs from the top left to the bottom right with a ripple,
// so that a middle level leaves the cells of the dim corner weak; green and
// blue run their own ways and must not matter.
inline QImage scanPicture(int width, int height, int seed = 0) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int light = 40 + 180 * (x + y) / std::max(1, width + height - 2);
      const int ripple = ((x * 13) ^ (y * 7 + seed)) & 63;
      picture.setPixel(x, y, qRgb(std::min(255, light + ripple - 16), (x * 5) & 255, (y * 3 + seed) & 255));
    }
  }
  return picture;
}

// The same scan with dark strokes like lines of text: one column in six of
// the top six rows in every ten.
inline QImage inkedScanPicture(int width, int height) {
  QImage picture = scanPicture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (y % 10 < 6 && x % 6 == 0) picture.setPixel(x, y, qRgb(qRed(picture.pixel(x, y)) / 4, 90, 10));
    }
  }
  return picture;
}

inline bool writeScan(const QString& path, int width, int height, int seed = 0) {
  return scanPicture(width, height, seed).save(path, "BMP");
}

}  // namespace batch_test
