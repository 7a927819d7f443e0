#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/surface.h"
#include "segmentation/cell_geometry.h"

namespace segmentation {

// How many pixels of a cell have each red component 0..255.
using Histogram = std::array<std::int64_t, 256>;

// Calls cellDone(r, c, histogram) once for each cell of `cells` with pixels
// in `source`, with the histogram of its pixels' red components (columns
// left(c)..right(c), rows top(r)..bottom(r), intersected with the picture).
// The picture is swept in `bands` bands of whole rows on threads of their
// own, so cellDone is called from several threads at once, never twice for
// one cell. Between folds into the histograms a cell's pixels are tallied in
// counters of type Counter: std::uint32_t; std::uint8_t, which fills within a
// few rows, lets a small test reach the folds (for cells a row of which fills
// no counter: up to 510 pixels wide).
template <class Counter = std::uint32_t>
void forEachCellHistogram(foundation::ConstSurface source, const CellGeometry& cells, int bands,
                          const std::function<void(int r, int c, const Histogram& histogram)>& cellDone);

}  // namespace segmentation
