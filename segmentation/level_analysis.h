#pragma once

#include "segmentation/cell_geometry.h"
#include "segmentation/controls.h"

namespace segmentation {

// Button3Click: binarize the region at level 1, count the object-coloured
// pixels of the 9 x 9 cells, binarize the weak cells again at level 2, frame
// the region on the view picture and leave each cell's level in the grid.
// Disarms the grid's change handlers first and arms them as the last step.
// The batch may ask for a finer grid, of cellsPerSide cells a side, on a form
// whose grid has as many fields.
//
// With RegionPixels::WrittenAgain the caller binarizes the region with the
// smooth threshold straight after, over the same cells: where that writes
// every pixel of the region (smoothWritesRegion), the analysis leaves the
// same fields and grid and fetches the pictures as before, but only counts
// the cells from the source and writes no pixel, neither of the first pass
// nor of the weak cells.
enum class RegionPixels { Written, WrittenAgain };
void runLevelAnalysis(Controls& form, int cellsPerSide = 9, RegionPixels pixels = RegionPixels::Written);

// Edit3Change: level 2 := level 1 - level 1 div 5, at least 0.
void updateLevel2(Controls& form);

}  // namespace segmentation
