#include "segmentation/level_analysis.h"

#include <algorithm>
#include <vector>

#include "segmentation/binarize.h"
#include "segmentation/colour.h"
#include "segmentation/number_text.h"
#include "segmentation/wrapping.h"

namespace segmentation {

using foundation::ConstSurface;
using foundation::PixelWord;
using foundation::Surface;
using foundation::wordOf;

namespace {

std::int32_t readField(const Controls& form, Field field) { return readInteger(form.text(field)); }

// x1 and y1 below 1 are put right in their fields.
std::int32_t readAtLeastOne(Controls& form, Field field) {
  const std::int32_t value = readField(form, field);
  if (value >= 1) return value;
  form.setText(field, "1");
  return 1;
}

}  // namespace

void runLevelAnalysis(Controls& form, int cellsPerSide, const RegionSweep* writtenAgain) {
  const std::int32_t x1 = readAtLeastOne(form, Field::X1);
  const std::int32_t y1 = readAtLeastOne(form, Field::Y1);
  form.setArmedFlag(0);
  const std::int32_t x2 = readField(form, Field::X2);
  const std::int32_t y2 = readField(form, Field::Y2);
  const std::int32_t level1 = readField(form, Field::Level1);
  const CellGeometry cells = CellGeometry::of(x1, y1, x2, y2, cellsPerSide);

  // First pass and count. With an empty region the first pass touches no
  // picture; the count reads the work picture only when some cell has pixels.
  // The first pass also notes where level 2 would give object pixels, for
  // the weak cells' pass below.
  CellCounts counts(static_cast<std::size_t>(cells.cellCount()), 0);
  std::optional<foundation::ViewCopy> view = form.viewCopy();
  SecondLevelMarks second(readField(form, Field::Level2));
  bool swept = false;  // the region written by the caller's sweep
  if (writtenAgain != nullptr && !view && !cells.cellsEmpty() && cells.cellsInsideRegion()) {
    const ConstSurface source = form.sourcePixels();
    FirstPassCount count(source, form.workPixels(), cells, level1, form.objectColour());
    swept = (*writtenAgain)(cells, count);
    if (swept) counts = count.counts();
  }
  if (swept) {
    // the cells were counted while the sweep wrote the region
  } else if (x2 >= x1 && y2 >= y1) {
    const ConstSurface source = form.sourcePixels();
    if (view) view->beforeWorkIsWritten();
    counts = binarizeAndCount(source, form.workPixels(), cells, level1, form.objectColour(), &second);
  } else if (!cells.cellsEmpty()) {
    counts = countCells(form.workPixels(), cells, form.objectColour());
  }

  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      form.setCellText(r, c, writeInteger(counts[static_cast<std::size_t>(cells.index(r, c))]));
    }
  }
  const std::int32_t largest = std::max(0, *std::max_element(counts.begin(), counts.end()));
  form.setText(Field::LargestCount, writeInteger(largest));

  const std::int32_t perMille = readField(form, Field::PerMille);
  const std::int32_t limit = wrappingSub(largest, wrappingMul(perMille, largest) / 1000);
  const std::int32_t level2 = readField(form, Field::Level2);
  form.setText(Field::Limit, writeInteger(limit));

  // Second pass: every weak cell again at level 2, stretched to x2 in the last
  // column and to y2 in the last row. All share one level, so one sweep does
  // them all; the pictures are fetched, source first, when the first weak
  // cell has pixels.
  std::vector<foundation::Area> weakCells;
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      if (counts[static_cast<std::size_t>(cells.index(r, c))] < limit) {
        weakCells.push_back({{cells.left(c), cells.extendedRight(c)}, {cells.top(r), cells.extendedBottom(r)}});
      }
    }
  }
  const bool anyPixels =
      std::any_of(weakCells.begin(), weakCells.end(), [](const foundation::Area& cell) { return !cell.empty(); });
  if (anyPixels && !swept) {
    const ConstSurface source = form.sourcePixels();
    if (view) view->beforeWorkIsWritten();
    binarizeAreas(source, form.workPixels(), weakCells, level2, form.objectColour(), &second);
  }

  if (view) {
    view->copy();
    view->frame(x1, y1, x2, y2, wordOf(frameColour));
  }

  // The grid's levels come from the texts, as they stand now.
  const std::int32_t lim = readField(form, Field::Limit);
  for (int r = 1; r <= cells.n; ++r) {
    for (int c = 1; c <= cells.n; ++c) {
      const std::int32_t n = readInteger(form.cellText(r, c));
      form.setCellText(r, c, form.text(Field::Level1));
      if (n < lim) form.setCellText(r, c, form.text(Field::Level2));
    }
  }
  form.setArmedFlag(1);
}

void updateLevel2(Controls& form) {
  const std::int32_t level1 = readField(form, Field::Level1);
  const std::int32_t level2 = std::max(0, level1 - level1 / 5);
  form.setText(Field::Level2, writeInteger(level2));
}

}  // namespace segmentation
