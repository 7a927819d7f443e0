#pragma once

#include <cstdint>
#include <vector>

#include "segmentation/controls.h"

namespace segmentation {

// "уровень" followed by smoothBetweenAutomaticLevels over the same cells,
// cellsPerSide a side: the same pixels, fields, grid and errors, without the
// analysis's pixels inside the region, which the smooth threshold writes
// again: on a form without a view, the smooth threshold writes the region
// in place of the analysis's first pass, counting its cells as it goes.
// Returns the automatic levels the smooth threshold took.
std::vector<std::int32_t> analyseThenSmoothBetweenAutomaticLevels(Controls& form, int cellsPerSide = 9);

}  // namespace segmentation
