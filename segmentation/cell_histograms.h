#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"

namespace segmentation {

// How many pixels of a cell have each red component 0..255.
using Histogram = std::array<std::int64_t, 256>;

// Calls partDone(R, C, histogram) once for each part of a cell of `cells`
// with pixels in `source`, with the histogram of its pixels' red components:
// each cell's columns left(c)..right(c) and rows top(r)..bottom(r) are cut
// into `parts` nearly equal spans, the j-th (0-based) of a span first..last
// of length L reaching from first + j * L / parts to first + (j + 1) * L /
// parts - 1, so part (R, C), R and C 1..n * parts, lies in cell
// ((R - 1) / parts + 1, (C - 1) / parts + 1); parts are intersected with the
// picture. The picture is swept in `bands` bands of whole rows on threads of
// their own, so partDone is called from several threads at once, never twice
// for one part. Between folds into the histograms a part's pixels are tallied
// in 32-bit counters.
void forEachCellHistogram(foundation::ConstSurface source, const CellGeometry& cells, int parts, int bands,
                          const std::function<void(int r, int c, const Histogram& histogram)>& partDone);

}  // namespace segmentation
