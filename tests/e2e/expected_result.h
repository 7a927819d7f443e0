// What the saved picture must hold after the scenario, worked out here from
// the rules themselves, with none of the program's code: a level analysis of
// the region 1..W, 1..H and one retuned cell, with object colour 0.
#pragma once

#include <QImage>

namespace e2e {

struct AnalysisResult {
  QImage picture;        // the work picture
  int counts[9][9];      // object-coloured pixels of each cell after the first pass
  bool weak[9][9];       // cells binarized again at level 2
};

// First pass over the region at `level1`, counts, limit from `perMille`, weak
// cells again at level1 - level1 div 5 over their extended bounds.
AnalysisResult analyse(const QImage& source, int level1, int perMille);

// The cell edit of cell (row, column) at `level`, with the cell-edit bounds.
void retuneCell(const QImage& source, QImage& work, int row, int column, int level);

}  // namespace e2e
