#pragma once

#include <cstdint>
#include <vector>

#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/controls.h"

namespace segmentation {

// The level that keeps a cell paper: every pixel of it in the picture reaches
// it and so takes the object colour, as the paper around the text does.
inline constexpr std::int32_t paperLevel = 0;

// A level for each cell of `cells`, index cells.index(r, c), chosen from the
// red components of the cell's pixels in `source` (columns left(c)..right(c),
// rows top(r)..bottom(r); pixels outside the picture do not take part): Otsu's
// threshold of the cell's histogram, as the level at which the darker class
// falls below it (background colour) and the lighter one reaches it (object
// colour). A cell that holds no text gets paperLevel: one without pixels in
// the picture or with a single intensity, one whose classes lie less than
// minimumGap apart, and one whose darker class is more than darkShareLimit of
// its pixels (Otsu then splits the paper's own noise or shading, not ink from
// paper).
std::vector<std::int32_t> automaticLevels(foundation::ConstSurface source, const CellGeometry& cells);

inline constexpr double darkShareLimit = 0.3;
inline constexpr double minimumGap = 8.0;

// What a person does after "уровень" to take the suggested levels: types each
// cell's automatic level, for the region as the fields now give it, into the
// cell's grid field, row by row; each change of a field is that cell's edit.
// On the batch's finer grids, cellsPerSide cells a side.
void typeAutomaticLevels(Controls& form, int cellsPerSide = 9);

}  // namespace segmentation
