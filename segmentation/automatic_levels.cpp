#include "segmentation/automatic_levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "foundation/row_bands.h"
#include "foundation/span.h"
#include "segmentation/cell_histograms.h"
#include "segmentation/number_text.h"
#include "segmentation/smooth_threshold.h"

namespace segmentation {
namespace {

using foundation::ConstSurface;
using foundation::Span;

// Intensities first..last (inclusive) of a histogram.
struct Range {
  int first;
  int last;
};

// Otsu's split of `range`: the darker class first..level - 1, where several
// levels separate the classes equally well (empty bins between them), the
// middle one. level is 0 when no split has pixels on both sides.
struct Split {
  int level = 0;
  double total = 0;
  double darkCount = 0;
  double darkMean = 0;
  double lightMean = 0;
  double withinVariance = 0;
};

Split otsuSplit(const Histogram& histogram, Range range) {
  double total = 0, sum = 0, squares = 0;
  for (int i = range.first; i <= range.last; ++i) {
    const auto count = static_cast<double>(histogram[i]);
    total += count;
    sum += i * count;
    squares += static_cast<double>(i) * i * count;
  }
  Split split;
  split.total = total;
  if (total == 0) return split;
  // The between-class variance times total², (sum * dark - total * darkSum)²
  // / (dark * light), compared without dividing. An empty bin leaves the
  // classes as they were: a tie with the level before it.
  double darkCount = 0, darkSum = 0, bestNumerator = 0, bestDenominator = 1;
  int firstBest = -1, lastBest = -1;
  for (int t = range.first; t < range.last; ++t) {  // dark class first..t
    if (histogram[t] == 0) {
      if (lastBest == t - 1) lastBest = t;
      continue;
    }
    darkCount += static_cast<double>(histogram[t]);
    darkSum += static_cast<double>(t) * static_cast<double>(histogram[t]);
    const double lightCount = total - darkCount;
    if (lightCount == 0) continue;
    const double difference = sum * darkCount - total * darkSum;
    const double numerator = difference * difference, denominator = darkCount * lightCount;
    if (numerator * bestDenominator > bestNumerator * denominator) {
      bestNumerator = numerator;
      bestDenominator = denominator;
      firstBest = lastBest = t;
      split.darkCount = darkCount;
      split.darkMean = darkSum / darkCount;
      split.lightMean = (sum - darkSum) / lightCount;
    }
  }
  if (firstBest < 0) return split;
  split.level = (firstBest + lastBest) / 2 + 1;
  const double totalVariance = squares / total - (sum / total) * (sum / total);
  split.withinVariance = std::max(0.0, totalVariance - bestNumerator / bestDenominator / (total * total));
  return split;
}

// The mean of a histogram's intensities below `level` (0 when it has none).
double meanBelow(const Histogram& histogram, int level) {
  double count = 0, sum = 0;
  for (int i = 0; i < level; ++i) {
    count += static_cast<double>(histogram[i]);
    sum += static_cast<double>(histogram[i]) * i;
  }
  return count > 0 ? sum / count : 0.0;
}

// Of the levels first..last, the one that best fits the histogram as two
// normal classes (Kittler and Illingworth's minimum error: the least
// P0 ln v0 + P1 ln v1 - 2 (P0 ln P0 + P1 ln P1) of the classes' shares P and
// variances v, no variance taken below 1; the highest of equally good ones;
// last where no level has pixels on both sides). Where ink is faint beside
// noisy paper and holds a small share, Otsu's level lies in the paper's own
// spread and speckles it; this one lies where the ink becomes the likelier.
int minimumErrorLevel(const Histogram& histogram, int first, int last) {
  // Count, sum and sum of squares of all pixels, and of those below the level.
  double count = 0, sum = 0, squares = 0, darkCount = 0, darkSum = 0, darkSquares = 0;
  for (int i = 0; i < 256; ++i) {
    const auto k = static_cast<double>(histogram[i]);
    count += k, sum += k * i, squares += k * i * i;
    if (i < first) darkCount += k, darkSum += k * i, darkSquares += k * i * i;
  }
  int best = last;
  bool found = false;
  double least = 0;
  for (int level = first; level <= last; ++level) {
    if (level > first) {
      const auto k = static_cast<double>(histogram[level - 1]);
      if (k == 0) {  // the same classes as the level before, as good
        if (found && best == level - 1) best = level;
        continue;
      }
      darkCount += k, darkSum += k * (level - 1), darkSquares += k * (level - 1) * (level - 1);
    }
    const double lightCount = count - darkCount;
    if (darkCount == 0 || lightCount == 0) continue;
    const double darkMean = darkSum / darkCount, lightMean = (sum - darkSum) / lightCount;
    const double darkVariance = std::max(darkSquares / darkCount - darkMean * darkMean, 1.0);
    const double lightVariance = std::max((squares - darkSquares) / lightCount - lightMean * lightMean, 1.0);
    const double p0 = darkCount / count, p1 = lightCount / count;
    // p ln v - 2 p ln p of each class, as p ln (v / p²): two logarithms a level.
    const double error = p0 * std::log(darkVariance / (p0 * p0)) + p1 * std::log(lightVariance / (p1 * p1));
    if (!found || error <= least) found = true, least = error, best = level;
  }
  return best;
}

// The step between the intensities a part holds: the median distance
// between two it holds next to each other (the lower median), 1 on a page of
// 8-bit grey with noise, the distance between its levels on a palette or a
// page of few grey levels, where two levels of a shaded corner would
// otherwise look like two classes without any spread; the one wide distance
// between ink and paper does not move it. Two intensities alone tell no
// step: they are taken for two of 16 greys, twoLevelStep apart, so that
// black and white is text and two neighbouring levels of a palette are not.
double stepOf(const Histogram& histogram, Range all) {
  std::array<int, 256> spacings{};  // how many of each distance between neighbouring intensities
  int count = 0;
  for (int i = all.first, previous = -1; i <= all.last; ++i) {
    if (histogram[i] == 0) continue;
    if (previous >= 0) ++spacings[i - previous], ++count;
    previous = i;
  }
  if (count < 2) return twoLevelStep;
  for (int d = 1, seen = 0; d < 256; ++d) {
    if (2 * (seen += spacings[d]) >= count) return d;
  }
  return 1.0;
}

// What the histogram of a part of a cell says: whether it holds text, the
// level that puts its ink below it, and how dark its paper reaches.
struct PartReading {
  bool pixels = false;
  bool text = false;
  std::int32_t darkest = 0;
  // The darkest of its paper but for the darkest paperTail of it: with
  // text, of its lighter class; without, of all its pixels.
  std::int32_t paperFloor = 0;
};

PartReading readPart(const Histogram& histogram) {
  PartReading part;
  int darkest = 0, lightest = 255;
  while (darkest < 256 && histogram[darkest] == 0) ++darkest;
  if (darkest == 256) return part;
  while (histogram[lightest] == 0) --lightest;
  part.pixels = true;
  part.darkest = darkest;
  const Range all{darkest, lightest};
  const Split split = otsuSplit(histogram, all);
  // The paper's floor: the intensity below which lies paperTail of the part
  // (with text, of its lighter class, counted from Otsu's level up).
  const auto floorFrom = [&](int from, double tail) {
    double seen = 0;
    int floor = from;
    while (floor < lightest && (seen += static_cast<double>(histogram[floor])) <= tail) ++floor;
    return floor;
  };
  part.paperFloor = floorFrom(darkest, paperTail * split.total);
  // Ink lies at least minimumGap, minimumContrast of the paper's intensity
  // and stepLimit steps from the paper; a darker class of more than
  // darkShareLimit of the part must also lie separationLimit within-class
  // deviations (no fewer than one step) from the lighter one, or it is the
  // paper's grain or shading split in two. Pixels at 255 do not count in
  // that share: noise clipped at white piles up there and leaves Otsu's
  // split of the paper's own spread a small darker class.
  const double gap = split.lightMean - split.darkMean;
  if (split.level == 0 || gap < minimumGap || gap < minimumContrast * split.lightMean) return part;
  const double step = stepOf(histogram, all);
  const double unclipped = split.total - (lightest == 255 ? static_cast<double>(histogram[255]) : 0.0);
  part.text = gap >= stepLimit * step &&
              (split.darkCount <= darkShareLimit * unclipped ||
               gap >= separationLimit * std::max(std::sqrt(split.withinVariance), step));
  if (part.text) part.paperFloor = floorFrom(split.level, paperTail * (split.total - split.darkCount));
  return part;
}

}  // namespace

std::vector<std::int32_t> automaticLevels(ConstSurface source, const CellGeometry& cells,
                                          const PartHistogram& alsoEachPart) {
  const Span regionColumns = intersect(Span{cells.x1, cells.x2}, Span{0, std::int64_t{source.width} - 1});
  const Span regionRows = intersect(Span{cells.y1, cells.y2}, Span{0, std::int64_t{source.height} - 1});
  // Parts of at least minimumPartSide pixels a side, at most maxParts of them.
  const int partsPerSide = static_cast<int>(
      std::clamp<std::int64_t>(std::min(cells.cw, cells.ch) / minimumPartSide, 1, maxParts));
  const int side = cells.n * partsPerSide;
  std::vector<PartReading> parts(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  // Each part read on the thread that finishes its histogram, and where it
  // holds text added into its cell's, under its row of cells' lock: parts of
  // one cell may end on several threads.
  std::vector<Histogram> cellHistograms(static_cast<std::size_t>(cells.cellCount()), Histogram{});
  std::vector<std::mutex> rowLocks(static_cast<std::size_t>(cells.n));
  const int bands = foundation::bandCount(regionColumns.length() * regionRows.length(), regionRows.length());
  forEachCellHistogram(source, cells, partsPerSide, bands,
                       [&](int r, int c, const Histogram& histogram) {
                         const int row = (r - 1) / partsPerSide + 1, column = (c - 1) / partsPerSide + 1;
                         if (alsoEachPart) alsoEachPart(row, column, histogram);
                         PartReading& part = parts[static_cast<std::size_t>((r - 1) * side + (c - 1))];
                         part = readPart(histogram);
                         if (!part.text) return;
                         std::lock_guard lock(rowLocks[static_cast<std::size_t>(row - 1)]);
                         Histogram& cell = cellHistograms[static_cast<std::size_t>(cells.index(row, column))];
                         for (int i = 0; i < 256; ++i) cell[i] += histogram[i];
                       });
  // The strips beyond the last column and row of cells, which the smooth
  // threshold gives the nearest cells' levels, are read as parts of their
  // own (where every cell lies inside the region): one that holds no text
  // counts towards the darkest pixel of the cell beside it. Entry r - 1 for
  // the strip beside row r (the corner with the last row), n + c - 1 for the
  // one below column c.
  std::vector<PartReading> strips(static_cast<std::size_t>(2 * cells.n));
  const auto readStrip = [&](Span columns, Span rows) {
    columns = intersect(columns, regionColumns);
    rows = intersect(rows, regionRows);
    Histogram histogram{};
    for (std::int64_t y = rows.first; !columns.empty() && y <= rows.last; ++y) {
      const foundation::PixelWord* row = source.row(static_cast<std::int32_t>(y));
      for (std::int64_t x = columns.first; x <= columns.last; ++x) ++histogram[row[x] & 0xFFu];
    }
    return readPart(histogram);
  };
  if (cells.cellsInsideRegion()) {
    const std::int64_t stripLeft = std::int64_t{cells.right(cells.n)} + 1, stripTop = std::int64_t{cells.bottom(cells.n)} + 1;
    for (int k = 1; k <= cells.n; ++k) {
      strips[static_cast<std::size_t>(k - 1)] = readStrip({stripLeft, cells.x2}, {cells.top(k), cells.extendedBottom(k)});
      strips[static_cast<std::size_t>(cells.n + k - 1)] = readStrip({cells.left(k), cells.right(k)}, {stripTop, cells.y2});
    }
  }
  // A cell holds text where one of its parts does. Its level is the minimum
  // error level of those parts' pixels between the darker class's mean and
  // Otsu's level, but no higher than the paper of any of them reaches, so
  // that a shadow narrower than the cell stays paper and the ink in it ink;
  // nor than the paper floor of a part without text that lies above the
  // ink's mean at that level, so that a gutter, a shadow or a dark corner
  // beside the text stays paper where the text keeps its ink (and where it
  // would not, the text's ink is kept). A cell without text keeps its
  // darkest intensity.
  struct CellLevel {
    bool text = false;
    std::int32_t level = 0;
    std::int32_t darkest = 256;  // 256: no pixel in the picture
    double contrast = 0;  // with text: of its ink to its paper, (paper - ink) / paper
  };
  std::vector<CellLevel> read(static_cast<std::size_t>(cells.cellCount()));
  const auto partsOf = [&](int r, int c) {
    std::array<const PartReading*, maxParts * maxParts> of{};
    int k = 0;
    for (int pr = (r - 1) * partsPerSide; pr < r * partsPerSide; ++pr) {
      for (int pc = (c - 1) * partsPerSide; pc < c * partsPerSide; ++pc) {
        of[static_cast<std::size_t>(k++)] = &parts[static_cast<std::size_t>(pr * side + pc)];
      }
    }
    return std::pair{of, k};
  };
  // Rows of cells on threads of their own: Otsu's level of each costs as
  // much as a few thousand pixels.
  const int cellBands = std::min(bands, cells.n);
  foundation::forEachBand(cellBands, [&](int band) {
    for (int r = cells.n * band / cellBands + 1; r <= cells.n * (band + 1) / cellBands; ++r) {
      for (int c = 1; c <= cells.n; ++c) {
        CellLevel& cell = read[static_cast<std::size_t>(cells.index(r, c))];
        const auto [of, count] = partsOf(r, c);
        std::int32_t floor = 255, darkest = 256;
        for (int k = 0; k < count; ++k) {
          const PartReading& part = *of[static_cast<std::size_t>(k)];
          if (!part.pixels) continue;
          darkest = std::min(darkest, part.darkest);
          if (!part.text) continue;
          cell.text = true;
          floor = std::min(floor, part.paperFloor);
        }
        for (const PartReading* strip : {c == cells.n ? &strips[static_cast<std::size_t>(r - 1)] : nullptr,
                                         r == cells.n ? &strips[static_cast<std::size_t>(cells.n + c - 1)] : nullptr}) {
          if (strip && strip->pixels && !strip->text) darkest = std::min(darkest, strip->darkest);
        }
        cell.darkest = darkest;
        cell.level = darkest == 256 ? 0 : darkest;
        if (!cell.text) continue;
        const Histogram& histogram = cellHistograms[static_cast<std::size_t>(cells.index(r, c))];
        const Split split = otsuSplit(histogram, {0, 255});
        cell.contrast = (split.lightMean - split.darkMean) / std::max(1.0, split.lightMean);
        cell.level = minimumErrorLevel(histogram, static_cast<int>(split.darkMean) + 1, std::min(split.level, floor));
        // A lower level leaves a darker ink mean, above which another part's
        // floor may now lie; the level only falls, so this ends.
        for (bool lowered = true; lowered;) {
          const double inkMean = meanBelow(histogram, cell.level);
          lowered = false;
          for (int k = 0; k < count; ++k) {
            const PartReading& part = *of[static_cast<std::size_t>(k)];
            if (part.pixels && !part.text && part.paperFloor < cell.level && part.paperFloor > inkMean) {
              cell.level = part.paperFloor;
              lowered = true;
            }
          }
        }
      }
    }
  });
  // Ink on one page has much the same contrast to its paper from one cell to
  // the next, whatever the light: a cell whose "ink" stands out less than
  // contrastShare of a neighbour's, or typicalShare of the page's typical
  // text, is grain, a stain or the back page showing through beside the
  // text, and holds no text.
  std::vector<double> contrasts;
  for (const CellLevel& cell : read) {
    if (cell.text) contrasts.push_back(cell.contrast);
  }
  double typical = 0;
  if (!contrasts.empty()) {
    std::nth_element(contrasts.begin(), contrasts.begin() + static_cast<std::ptrdiff_t>(contrasts.size() / 2), contrasts.end());
    typical = contrasts[contrasts.size() / 2];
  }
  std::vector<bool> faint(read.size(), false);
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      const CellLevel& cell = read[static_cast<std::size_t>(cells.index(r, c))];
      if (!cell.text) continue;
      if (cell.contrast < typicalShare * typical) faint[static_cast<std::size_t>(cells.index(r, c))] = true;
      for (int nr = std::max(1, r - 1); nr <= std::min(cells.n, r + 1); ++nr) {
        for (int nc = std::max(1, c - 1); nc <= std::min(cells.n, c + 1); ++nc) {
          const CellLevel& next = read[static_cast<std::size_t>(cells.index(nr, nc))];
          if (next.text && cell.contrast < contrastShare * next.contrast) faint[static_cast<std::size_t>(cells.index(r, c))] = true;
        }
      }
    }
  }
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (faint[k]) read[k] = CellLevel{false, read[k].darkest, read[k].darkest, 0};
  }
  // A cell without text takes the lowest of its darkest pixel, its
  // neighbours' levels where they hold text and their darkest pixels where
  // they do not, so that it stays paper and the smooth threshold's levels
  // between its centre and theirs do not climb above their paper either.
  std::vector<std::int32_t> levels(read.size(), 0);
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      const CellLevel& cell = read[static_cast<std::size_t>(cells.index(r, c))];
      std::int32_t level = cell.level;
      if (!cell.text && cell.darkest < 256) {
        for (int nr = std::max(1, r - 1); nr <= std::min(cells.n, r + 1); ++nr) {
          for (int nc = std::max(1, c - 1); nc <= std::min(cells.n, c + 1); ++nc) {
            const CellLevel& next = read[static_cast<std::size_t>(cells.index(nr, nc))];
            level = std::min(level, next.text ? next.level : next.darkest);
          }
        }
      }
      levels[static_cast<std::size_t>(cells.index(r, c))] = level;
    }
  }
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

std::vector<std::int32_t> smoothBetweenAutomaticLevels(Controls& form, int cellsPerSide) {
  const CellGeometry cells = regionCells(form, cellsPerSide);
  if (cells.cellsEmpty()) return {};
  std::vector<std::int32_t> levels = automaticLevels(form.sourcePixels(), cells);
  smoothRegion(form, cells, levels);
  return levels;
}

}  // namespace segmentation
