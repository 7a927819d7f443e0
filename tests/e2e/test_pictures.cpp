/*
 * Computes both pictures from fixed formulas without any random source, so each call gives the
 * same scene. One picture is set pixel by pixel, the other is shaded first and then drawn over
 * with a painter.
 */
#include "tests/e2e/test_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace e2e {

QImage rampPicture() {
  constexpr int width = 194, height = 230;
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The ripple stays within -30..30. At (97, 0) it is 3589 % 61 - 30 = 21, which lifts red
      // from 127 to 148.
      const int ripple = (x * 37 + y * 91) % 61 - 30;
      const int red = std::clamp(x * 255 / width + ripple, 0, 255);
      picture.setPixel(x, y, qRgb(red, (x * 3 + y * 5) % 256, 255 - red));
    }
  }
  return picture;
}

QImage scanPicture() {
  constexpr int width = 329, height = 297;
  QImage page(width, height, QImage::Format_RGB32);
  // Paper lit from the top left: bright there, dim towards the bottom right.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The fall runs from 0 at the top left to almost 1 in the opposite corner, so the light
      // drops from 235 to about 66 before the grain of -4..4.
      const double fall = std::hypot(x, y) / std::hypot(width, height);
      const int grain = (x * 7 + y * 13) % 9 - 4;
      const int light = std::clamp(static_cast<int>(235 - 170 * fall * fall) + grain, 0, 255);
      page.setPixel(x, y, qRgb(light, light, std::clamp(light - 12, 0, 255)));
    }
  }
  // Dark ink strokes shaped like handwritten lines of text.
  QPainter painter(&page);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int line = 0; line < 8; ++line) {
    const double baseline = 30 + line * 34;
    QPainterPath stroke;
    double x = 18 + (line % 3) * 6;
    stroke.moveTo(x, baseline);
    int letter = 0;
    // The last line stops at 159 instead of 299.
    while (x < width - 30 - (line == 7 ? 140 : 0)) {
      const int shape = (line * 5 + letter * 3) % 7;
      const double tall = shape == 0 ? 20 : (shape == 3 ? 15 : 10);
      if (shape == 6) {
        // A gap between words.
        x += 10;
        // Without this move the next letter's curve would start at the previous letter's end and
        // bridge the gap.
        stroke.moveTo(x, baseline);
      } else {
        stroke.cubicTo(x + 2, baseline - tall, x + 7, baseline - tall, x + 8, baseline);
        stroke.cubicTo(x + 9, baseline + 3, x + 11, baseline + 2, x + 12, baseline - 2);
        x += 12;
      }
      ++letter;
    }
    painter.setPen(QPen(QColor(40, 36, 48), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(stroke);
  }
  painter.end();
  return page;
}

}  // namespace e2e
