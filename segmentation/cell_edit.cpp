/*
 * Reads a grid cell's level and the region's corners from the form at the moment of the edit,
 * binarizes that cell alone, then copies the work picture to the view.
 */
#include "segmentation/cell_edit.h"

#include <algorithm>

#include "segmentation/binarize.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/number_text.h"

namespace segmentation {

void editCell(Controls& form, int row, int column, int cellsPerSide) {
  // The analysis writes the grid while disarmed; only the user's edits count.
  if (form.armedFlag() != 1) return;
  const std::int32_t level = readInteger(form.cellText(row, column));
  const std::int32_t x1 = readInteger(form.text(Field::X1));
  const std::int32_t y1 = readInteger(form.text(Field::Y1));
  const std::int32_t x2 = readInteger(form.text(Field::X2));
  const std::int32_t y2 = readInteger(form.text(Field::Y2));

  const CellGeometry cells = CellGeometry::of(x1, y1, x2, y2, cellsPerSide);
  const std::int32_t xs = cells.left(column);
  // With x1 = 0, x2 = 99 and 9 cells a side, column 9 spans 88..98, so pixel column 99 is left as
  // it stands.
  const std::int32_t xe = std::min(cells.right(column), x2);
  const std::int32_t ys = cells.top(row);
  const std::int32_t ye = std::min(cells.bottom(row), y2);
  const foundation::Area cell = {{xs, xe}, {ys, ye}};
  binarizeBeforeViewCopy(form, cell, level);
  if (std::optional<foundation::ViewCopy> view = form.viewCopy()) view->copy();
}

}  // namespace segmentation
