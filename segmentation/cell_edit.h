#pragma once

#include "segmentation/controls.h"

namespace segmentation {

// The change handler of the grid field at row, column (1..9): while armed,
// binarizes that cell of the current region again at the field's level and
// refreshes the view picture. Cells are the plain 9 x 9 partition, cut at x2
// and y2, never stretched over the remainder strip; on the batch's finer
// grids, the partition of cellsPerSide cells a side.
void editCell(Controls& form, int row, int column, int cellsPerSide = 9);

}  // namespace segmentation
