#include "segmentation/smooth_analysis.h"

#include "segmentation/automatic_levels.h"
#include "segmentation/level_analysis.h"

namespace segmentation {

void analyseThenSmoothBetweenAutomaticLevels(Controls& form, int cellsPerSide) {
  runLevelAnalysis(form, cellsPerSide, RegionPixels::WrittenAgain);
  smoothBetweenAutomaticLevels(form, cellsPerSide);
}

}  // namespace segmentation
