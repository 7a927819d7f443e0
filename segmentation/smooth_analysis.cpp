#include "segmentation/smooth_analysis.h"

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
  const RegionSweep smooth = [&](const CellGeometry& cells, const RowVisitor& countRow) {
    if (!smoothWritesRegion(cells)) return false;
    levels = automaticLevels(form.sourcePixels(), cells);
    smoothRegion(form, cells, levels, countRow);
    return swept = true;
  };
  runLevelAnalysis(form, cellsPerSide, &smooth);
  if (!swept) levels = smoothBetweenAutomaticLevels(form, cellsPerSide);
  return levels;
}

}  // namespace segmentation
