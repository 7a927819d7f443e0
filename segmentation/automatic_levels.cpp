#include "segmentation/automatic_levels.h"

#include <algorithm>
#include <array>

#include "foundation/span.h"
#include "segmentation/number_text.h"

namespace segmentation {
namespace {

using foundation::ConstSurface;
using foundation::Span;
using Histogram = std::array<std::int64_t, 256>;

Histogram histogramOf(ConstSurface source, Span columns, Span rows) {
  Histogram histogram{};
  for (std::int64_t y = rows.first; y <= rows.last; ++y) {
    const foundation::PixelWord* row = source.row(static_cast<std::int32_t>(y));
    for (std::int64_t x = columns.first; x <= columns.last; ++x) ++histogram[row[x] & 0xFFu];
  }
  return histogram;
}

// Otsu's level: the darker class is the intensities below it. Where several
// splits separate the classes equally well (empty bins between them), the
// middle one.
std::int32_t otsuLevel(const Histogram& histogram) {
  double total = 0;
  double sum = 0;
  for (int i = 0; i < 256; ++i) {
    total += static_cast<double>(histogram[i]);
    sum += static_cast<double>(i) * static_cast<double>(histogram[i]);
  }
  if (total == 0) return paperLevel;

  double darkCount = 0;
  double darkSum = 0;
  double best = 0;
  int firstBest = -1;
  int lastBest = -1;
  double bestGap = 0;
  double bestDarkCount = 0;
  for (int t = 0; t < 255; ++t) {  // dark class 0..t, light class t+1..255
    darkCount += static_cast<double>(histogram[t]);
    darkSum += static_cast<double>(t) * static_cast<double>(histogram[t]);
    const double lightCount = total - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double gap = (sum - darkSum) / lightCount - darkSum / darkCount;
    const double betweenClass = darkCount * lightCount * gap * gap;
    if (betweenClass > best) {
      best = betweenClass;
      firstBest = lastBest = t;
      bestGap = gap;
      bestDarkCount = darkCount;
    } else if (betweenClass == best && lastBest == t - 1) {
      lastBest = t;
    }
  }
  // A single intensity, paper so faint a contrast, or paper split in two.
  if (firstBest < 0 || bestGap < minimumGap || bestDarkCount > darkShareLimit * total) return paperLevel;
  return (firstBest + lastBest) / 2 + 1;
}

}  // namespace

std::vector<std::int32_t> automaticLevels(ConstSurface source, const CellGeometry& cells) {
  std::vector<std::int32_t> levels(static_cast<std::size_t>(cells.cellCount()), paperLevel);
  if (cells.cellsEmpty()) return levels;
  const Span pictureColumns = {0, std::int64_t{source.width} - 1};
  const Span pictureRows = {0, std::int64_t{source.height} - 1};
  for (int r = 1; r <= cells.n; ++r) {
    const Span rows = intersect({cells.top(r), cells.bottom(r)}, pictureRows);
    for (int c = 1; c <= cells.n; ++c) {
      const Span columns = intersect({cells.left(c), cells.right(c)}, pictureColumns);
      if (rows.empty() || columns.empty()) continue;
      levels[static_cast<std::size_t>(cells.index(r, c))] = otsuLevel(histogramOf(source, columns, rows));
    }
  }
  return levels;
}

void typeAutomaticLevels(Controls& form) {
  const CellGeometry cells =
      CellGeometry::of(readInteger(form.text(Field::X1)), readInteger(form.text(Field::Y1)),
                       readInteger(form.text(Field::X2)), readInteger(form.text(Field::Y2)));
  const std::vector<std::int32_t> levels = automaticLevels(form.sourcePixels(), cells);
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      form.setCellText(r, c, writeInteger(levels[static_cast<std::size_t>(cells.index(r, c))]));
    }
  }
}

}  // namespace segmentation
