// What the saved picture must hold after the scenario, worked out by the rules
// oracle: a level analysis of the region 1..W, 1..H that opening the picture
// sets, and one retuned cell, with object colour 0.
#pragma once

#include <QImage>

namespace e2e {

struct AnalysisResult {
  QImage picture;    // the work picture
  int counts[9][9];  // object-coloured pixels of each cell after the first pass
  bool weak[9][9];   // cells binarized again at level 2
};

// The analysis after opening `source` and typing `level1` (level 2 follows it)
// and `perMille`.
AnalysisResult analyse(const QImage& source, int level1, int perMille);

// The armed edit of cell (row, column) to `level`, on `work`.
void retuneCell(const QImage& source, QImage& work, int row, int column, int level);

}  // namespace e2e
