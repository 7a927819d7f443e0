/*
 * Fixes the sweep template's counter type at 32 bits behind one ordinary function.
 */
#include "segmentation/cell_histograms.h"

#include "segmentation/cell_histograms_sweep.h"

namespace segmentation {

void forEachCellHistogram(foundation::ConstSurface source, const CellGeometry& cells, int parts, int bands,
                          const std::function<void(int r, int c, const Histogram& histogram)>& partDone) {
  // A part 1000 pixels wide adds at most 500 a row to a counter, so folds come every 8589934 rows.
  sweep::forEachCellHistogram<std::uint32_t>(source, cells, parts, bands, partDone);
}

}  // namespace segmentation
