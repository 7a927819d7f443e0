#include "segmentation/smooth_analysis.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "segmentation/automatic_levels.h"
#include "segmentation/level_analysis.h"
#include "segmentation/smooth_threshold.h"

namespace segmentation {

std::vector<std::int32_t> analyseThenSmoothBetweenAutomaticLevels(Controls& form, int cellsPerSide) {
  // The smooth threshold stands in for the analysis's first pass where it
  // writes the whole region: the cells are counted in its sweep.
  bool swept = false;
  std::vector<std::int32_t> levels;
  const RegionSweep smooth = [&](const CellGeometry& cells, FirstPassCount& count) {
    if (!smoothWritesRegion(cells)) return false;
    if (!count.countsFromHistograms()) {
      levels = automaticLevels(form.sourcePixels(), cells);
      smoothRegion(form, cells, levels, [&](std::int64_t y, int band) { count.countRow(y, band); });
      return swept = true;
    }
    // The cells' histograms, taken for the levels, count them too: the
    // smooth threshold's sweep then only writes.
    std::vector<std::atomic<std::int64_t>> objects(static_cast<std::size_t>(cells.cellCount()));
    levels = automaticLevels(form.sourcePixels(), cells, [&](int r, int c, const Histogram& histogram) {
      objects[static_cast<std::size_t>(cells.index(r, c))].fetch_add(count.reaching(histogram), std::memory_order_relaxed);
    });
    for (int r = 1; r <= cells.n; ++r) {
      for (int c = 1; c <= cells.n; ++c) count.addObjects(r, c, objects[static_cast<std::size_t>(cells.index(r, c))].load());
    }
    smoothRegion(form, cells, levels);
    return swept = true;
  };
  runLevelAnalysis(form, cellsPerSide, &smooth);
  if (!swept) levels = smoothBetweenAutomaticLevels(form, cellsPerSide);
  return levels;
}

}  // namespace segmentation
