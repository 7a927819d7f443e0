#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/cell_histograms.h"
#include "segmentation/controls.h"

namespace segmentation {

// A level for each cell of `cells`, index cells.index(r, c), chosen from the
// red components of the cell's pixels in `source` (columns left(c)..right(c),
// rows top(r)..bottom(r); pixels outside the picture do not take part). A
// level puts the darker pixels below it (background colour) and the lighter
// ones at or above it (object colour).
//
// Each cell is read in parts, the same number a side, as many as hold at
// least minimumPartSide pixels a side and at most maxParts (the j-th of a
// span of length L from j * L / parts to (j + 1) * L / parts - 1). A part
// holds text where Otsu's split of its histogram (the middle one of equally
// good levels) gives classes whose means lie at least minimumGap apart, at
// least minimumContrast of the lighter mean and at least stepLimit steps
// (the median distance between neighbouring intensities it holds, which a
// palette or a page of few greys makes wide; twoLevelStep for two
// intensities), and, where the darker class holds more than darkShareLimit of
// the part, at least separationLimit within-class deviations and steps: else
// Otsu splits paper's grain, shading or a palette's levels, not ink from
// paper. A part with text has a paper floor: the intensity of its lighter
// class below which lies paperTail of it.
//
// A cell holds text where one of its parts does; its level is Otsu's level of
// the pixels of those parts, but no higher than any of their paper floors, so
// that a shadow narrower than the cell stays paper and the ink in it ink; its
// contrast is (lighter mean - darker mean) / lighter mean of that split. A
// cell whose contrast is below contrastShare of a neighbour's (of its eight)
// with text, or below typicalShare of the median contrast of all cells with
// text (the upper one of an even count), holds no text after all: grain, a
// stain or the back page showing through beside the text. A cell without text
// gets its darkest intensity, or the lowest level of its eight neighbours with
// text where that is lower: so it stays paper, and the smooth threshold's
// levels between cell centres do not climb towards it. A cell without pixels
// in the picture gets 0.
//
// `alsoEachPart`, where given, gets each part's histogram with its cell's
// row and column, from several threads at once, for a caller that counts
// the cells' pixels too.
using PartHistogram = std::function<void(int r, int c, const Histogram& histogram)>;
std::vector<std::int32_t> automaticLevels(foundation::ConstSurface source, const CellGeometry& cells,
                                          const PartHistogram& alsoEachPart = {});

inline constexpr std::int32_t minimumPartSide = 40;
inline constexpr int maxParts = 3;
inline constexpr double minimumGap = 8.0;
inline constexpr double minimumContrast = 0.1;
inline constexpr double stepLimit = 2.5;
inline constexpr double twoLevelStep = 17.0;
inline constexpr double darkShareLimit = 0.4;
inline constexpr double separationLimit = 4.0;
inline constexpr double paperTail = 0.005;
inline constexpr double contrastShare = 0.25;
inline constexpr double typicalShare = 0.3;

// What a person does after "уровень" to take the suggested levels: types each
// cell's automatic level, for the region as the fields now give it, into the
// cell's grid field, row by row; each change of a field is that cell's edit.
// On the batch's finer grids, cellsPerSide cells a side.
void typeAutomaticLevels(Controls& form, int cellsPerSide = 9);

// typeAutomaticLevels followed by smoothGrid, with the same pixels and
// without the cell edits, whose pixels the smooth threshold writes again:
// the region as the fields give it binarized by binarizeSmoothly between the
// cells' automatic levels. The grid fields keep their texts. Returns the
// levels it took, cell by cell (none when the region has no cells).
std::vector<std::int32_t> smoothBetweenAutomaticLevels(Controls& form, int cellsPerSide = 9);

}  // namespace segmentation
