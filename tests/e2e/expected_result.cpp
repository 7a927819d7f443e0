#include "tests/e2e/expected_result.h"

#include <algorithm>

namespace e2e {

namespace {

// Object colour 0: intensity (the red byte) at or above the level gives
// black, anything else white. Outside the picture nothing is written.
void binarize(const QImage& source, QImage& work, int x1, int x2, int y1, int y2, int level) {
  for (int y = std::max(y1, 0); y <= std::min(y2, source.height() - 1); ++y) {
    for (int x = std::max(x1, 0); x <= std::min(x2, source.width() - 1); ++x) {
      const bool object = qRed(source.pixel(x, y)) >= level;
      work.setPixel(x, y, object ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  }
}

}  // namespace

AnalysisResult analyse(const QImage& source, int level1, int perMille) {
  AnalysisResult result{};
  result.picture = source.convertToFormat(QImage::Format_RGB32);
  const int x1 = 1, y1 = 1, x2 = source.width(), y2 = source.height();
  const int cw = (x2 - x1 + 1) / 9, ch = (y2 - y1 + 1) / 9;
  binarize(source, result.picture, x1, x2, y1, y2, level1);

  int largest = 0;
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      int count = 0;
      for (int y = y1 + r * ch; y < y1 + (r + 1) * ch; ++y) {
        for (int x = x1 + c * cw; x < x1 + (c + 1) * cw; ++x) {
          if (x < source.width() && y < source.height() && qRed(result.picture.pixel(x, y)) == 0) ++count;
        }
      }
      result.counts[r][c] = count;
      largest = std::max(largest, count);
    }
  }
  const int limit = largest - perMille * largest / 1000;
  const int level2 = level1 - level1 / 5;
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      result.weak[r][c] = result.counts[r][c] < limit;
      if (!result.weak[r][c]) continue;
      const int right = c == 8 ? x2 : x1 + (c + 1) * cw - 1;
      const int bottom = r == 8 ? y2 : y1 + (r + 1) * ch - 1;
      binarize(source, result.picture, x1 + c * cw, right, y1 + r * ch, bottom, level2);
    }
  }
  return result;
}

void retuneCell(const QImage& source, QImage& work, int row, int column, int level) {
  const int x1 = 1, y1 = 1, x2 = source.width(), y2 = source.height();
  const int w = (x2 - x1 + 1) / 9, h = (y2 - y1 + 1) / 9;
  const int xs = x1 + (column - 1) * w, ys = y1 + (row - 1) * h;
  binarize(source, work, xs, std::min(xs + w - 1, x2), ys, std::min(ys + h - 1, y2), level);
}

}  // namespace e2e
