#pragma once

#include <functional>

#include "segmentation/binarize.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/controls.h"
#include "segmentation/smooth_threshold.h"

namespace segmentation {

// Button3Click: binarize the region at level 1, count the object-coloured
// pixels of the 9 x 9 cells, binarize the weak cells again at level 2, frame
// the region on the view picture and leave each cell's level in the grid.
// Disarms the grid's change handlers first and arms them as the last step.
// The batch may ask for a finer grid, of cellsPerSide cells a side, on a form
// whose grid has as many fields.
//
// With `writtenAgain`, on a form without a view, the caller's sweep stands in
// for the first pass where it says it writes every pixel of the region
// inside the work picture, as the smooth threshold does: it gets the cells
// and the count of the first pass, which it takes from the source's rows or
// histograms (see FirstPassCount), and returns false, having done nothing,
// where it would not write the whole region. The fields and the grid come out the
// same, the pictures are fetched in the same order, and no weak cell is
// written: the region holds the sweep's pixels.
using RegionSweep = std::function<bool(const CellGeometry& cells, FirstPassCount& count)>;
void runLevelAnalysis(Controls& form, int cellsPerSide = 9, const RegionSweep* writtenAgain = nullptr);

// Edit3Change: level 2 := level 1 - level 1 div 5, at least 0.
void updateLevel2(Controls& form);

}  // namespace segmentation
