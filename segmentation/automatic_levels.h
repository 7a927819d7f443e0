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
// the part (pixels at 255 left out of the part for that share, as noise
// clipped at white piles up there), at least separationLimit within-class
// deviations and steps: else Otsu splits paper's grain, shading or a
// palette's levels, not ink from paper. A part has a paper floor: the
// intensity below which lies paperTail of its lighter class where it holds
// text, of all its pixels where it does not.
//
// A cell holds text where one of its parts does; its level is the minimum
// error level (see below) of the pixels of those parts among the levels from
// the integer part of their Otsu darker mean plus 1 up to the lower of
// Otsu's level and their paper floors, so that a shadow narrower than the
// cell stays paper and the ink in it ink; and no higher than the floor of a
// part without text that lies above the mean of those pixels below the
// level (again while one does), so that a gutter, a fold or a dark corner
// beside the text stays paper; its contrast is (lighter mean -
// darker mean) / lighter mean of Otsu's split. A cell whose contrast is below
// contrastShare of a neighbour's (of its eight) with text, or below
// typicalShare of the median contrast of all cells with text (the upper one
// of an even count), holds no text after all: grain, a stain or the back page
// showing through beside the text. A cell's darkest intensity is that of its
// pixels and, for the last column and row where every cell lies inside the
// region, of the strip beside it where that, read as a part, holds no text
// (the corner goes with the strip beside the last row). A cell without text
// gets the lowest of its darkest intensity, the levels of its eight
// neighbours with text and the darkest intensities of those without: so it
// stays paper, and the smooth threshold's levels between cell centres do not
// climb above the paper of either. A cell without pixels in the picture gets
// 0.
//
// `alsoEachPart`, where given, gets each part's histogram with its cell's
// row and column, from several threads at once, for a caller that counts
// the cells' pixels too.
//
// The minimum error level of some pixels among first..last is the one with
// the least P0 ln v0 + P1 ln v1 - 2 (P0 ln P0 + P1 ln P1), P and v the shares
// and variances (none taken below 1) of the pixels below it and at or above
// it (Kittler and Illingworth's fit of two normal classes), the highest of
// equally good ones; last where none splits them. Where faint ink beside
// noisy paper holds a small share, Otsu's level lies within the paper's
// spread and speckles it; this one lies where ink becomes the likelier.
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
