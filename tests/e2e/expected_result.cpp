/*
 * Works out the expected pictures by driving the rules oracle with a form filled in as a user
 * would fill it. Both entry points start from a freshly opened form, run the oracle on it and turn
 * its work picture back into a QImage. Nothing is kept between calls, so a retune takes the
 * analysed picture from its caller.
 */
#include "tests/e2e/expected_result.h"

#include "tests/oracle/qimage_pictures.h"
#include "tests/oracle/rules.h"

namespace e2e {

namespace {

// The fields and pictures as opening `source` leaves them.
oracle::Form opened(const QImage& source) {
  oracle::Form form;
  form.source = oracle::pictureOf(source);
  form.work = form.source;
  form.x2 = oracle::writeNumber(source.width());
  form.y2 = oracle::writeNumber(source.height());
  return form;
}

}  // namespace

AnalysisResult analyse(const QImage& source, int level1, int perMille) {
  oracle::Form form = opened(source);
  form.level1 = oracle::writeNumber(level1);
  // Needs the level 1 text already set, and must run before the analysis.
  oracle::followLevel1(form);
  form.perMille = oracle::writeNumber(perMille);
  const oracle::AnalysisValues values = oracle::analyseLevels(form);
  AnalysisResult result{};
  result.picture = oracle::imageOf(form.work);
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      result.counts[r][c] = values.counts[r][c];
      result.weak[r][c] = values.weak[r][c];
    }
  }
  return result;
}

void retuneCell(const QImage& source, QImage& work, int row, int column, int level) {
  oracle::Form form = opened(source);
  form.work = oracle::pictureOf(work);
  form.armedFlag = 1;
  // Callers count cells from 1, the grid from 0: cell (9, 3) is grid[8][2].
  form.grid[row - 1][column - 1] = oracle::writeNumber(level);
  oracle::editCell(form, row, column);
  work = oracle::imageOf(form.work);
}

}  // namespace e2e
