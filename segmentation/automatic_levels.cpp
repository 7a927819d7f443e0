#include "segmentation/automatic_levels.h"

#include <algorithm>

#include "foundation/row_bands.h"
#include "foundation/span.h"
#include "segmentation/cell_histograms.h"
#include "segmentation/number_text.h"
#include "segmentation/smooth_threshold.h"

namespace segmentation {
namespace {

using foundation::ConstSurface;
using foundation::Span;

// Otsu's level: the darker class is the intensities below it. Where several
// splits separate the classes equally well (empty bins between them), the
// middle one. For a cell without text, its darkest intensity.
std::int32_t otsuLevel(const Histogram& histogram) {
  double total = 0;
  double sum = 0;
  double squares = 0;
  int darkest = -1;
  for (int i = 0; i < 256; ++i) {
    const auto count = static_cast<double>(histogram[i]);
    if (darkest < 0 && count > 0) darkest = i;
    total += count;
    sum += i * count;
    squares += static_cast<double>(i) * i * count;
  }
  if (total == 0) return 0;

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
  if (firstBest < 0 || bestGap < minimumGap) return darkest;  // one intensity, or too faint a contrast
  // Paper split in two: most of the cell dark, and the classes' means no
  // further apart than their own spread makes likely for a single class.
  const double totalVariance = squares / total - (sum / total) * (sum / total);
  const double withinVariance = std::max(0.0, totalVariance - best / (total * total));
  const bool oneClass = bestDarkCount > darkShareLimit * total &&
                        bestGap * bestGap < separationLimit * separationLimit * withinVariance;
  return oneClass ? darkest : (firstBest + lastBest) / 2 + 1;
}

}  // namespace

std::vector<std::int32_t> automaticLevels(ConstSurface source, const CellGeometry& cells) {
  const Span regionColumns = intersect(Span{cells.x1, cells.x2}, Span{0, std::int64_t{source.width} - 1});
  const Span regionRows = intersect(Span{cells.y1, cells.y2}, Span{0, std::int64_t{source.height} - 1});
  std::vector<std::int32_t> levels(static_cast<std::size_t>(cells.cellCount()), 0);
  // Each cell's level on the thread that finishes its histogram.
  forEachCellHistogram(source, cells,
                       foundation::bandCount(regionColumns.length() * regionRows.length(), regionRows.length()),
                       [&](int r, int c, const Histogram& histogram) {
                         levels[static_cast<std::size_t>(cells.index(r, c))] = otsuLevel(histogram);
                       });
  return levels;
}

void typeAutomaticLevels(Controls& form, int cellsPerSide) {
  const CellGeometry cells = regionCells(form, cellsPerSide);
  const std::vector<std::int32_t> levels = automaticLevels(form.sourcePixels(), cells);
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      form.setCellText(r, c, writeInteger(levels[static_cast<std::size_t>(cells.index(r, c))]));
    }
  }
}

void smoothBetweenAutomaticLevels(Controls& form, int cellsPerSide) {
  const CellGeometry cells = regionCells(form, cellsPerSide);
  if (cells.cellsEmpty()) return;
  smoothRegion(form, cells, automaticLevels(form.sourcePixels(), cells));
}

}  // namespace segmentation
