#pragma once

#include <cstdint>
#include <vector>

#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/controls.h"

namespace segmentation {

// A level for each cell of `cells`, index cells.index(r, c), chosen from the
// red components of the cell's pixels in `source` (columns left(c)..right(c),
// rows top(r)..bottom(r); pixels outside the picture do not take part): Otsu's
// threshold of the cell's histogram, as the level at which the darker class
// falls below it (background colour) and the lighter one reaches it (object
// colour), for a cell that holds text. A cell holds text when its classes'
// means lie at least minimumGap apart and at least separationLimit steps
// (the mean distance between two intensities the cell holds next to each
// other, where it holds more than two: 1 on an 8-bit page with noise, more on
// a palette or a page of few grey levels; else 1), and,
// where the darker class has more than darkShareLimit of the pixels, at least
// separationLimit within-class deviations (no fewer than one step) apart;
// otherwise Otsu splits the paper's grain or shading, or two levels of a
// shaded palette, rather than ink from paper. A cell without text gets its
// darkest intensity, or the lowest level of its eight neighbours that hold
// text where that is lower: so it stays paper, and the smooth threshold's
// levels between cell centres do not climb towards it. A cell without pixels
// in the picture gets 0.
std::vector<std::int32_t> automaticLevels(foundation::ConstSurface source, const CellGeometry& cells);

inline constexpr double minimumGap = 8.0;
inline constexpr double minimumContrast = 0.1;
inline constexpr double darkShareLimit = 0.3;
inline constexpr double separationLimit = 4.0;
inline constexpr double stepLimit = 2.5;
inline constexpr int maxParts = 3;
inline constexpr double contrastShare = 0.25;
inline constexpr double typicalShare = 0.3;
inline constexpr std::int32_t minimumPartSide = 40;
inline constexpr double twoLevelStep = 17.0;
inline constexpr double paperTail = 0.005;

// What a person does after "уровень" to take the suggested levels: types each
// cell's automatic level, for the region as the fields now give it, into the
// cell's grid field, row by row; each change of a field is that cell's edit.
// On the batch's finer grids, cellsPerSide cells a side.
void typeAutomaticLevels(Controls& form, int cellsPerSide = 9);

// typeAutomaticLevels followed by smoothGrid, with the same pixels and
// without the cell edits, whose pixels the smooth threshold writes again:
// the region as the fields give it binarized by binarizeSmoothly between the
// cells' automatic levels. The grid fields keep their texts.
void smoothBetweenAutomaticLevels(Controls& form, int cellsPerSide = 9);

}  // namespace segmentation
