/*
 * Keeps the field and grid texts in memory and runs the change handlers itself: a new Level1 leads
 * to updateLevel2, a new cell text to editCell.
 */
#include "segmentation/field_form.h"

#include "segmentation/cell_edit.h"
#include "segmentation/initial_texts.h"
#include "segmentation/level_analysis.h"

namespace segmentation {

FieldForm::FieldForm() {
  // Assigned directly rather than through setText, so no change handler runs during construction.
  for (std::size_t field = 0; field < fields.size(); ++field) fields[field] = initialText(static_cast<Field>(field));
  for (auto& row : grid) row.fill(initialCellText);
}

std::string FieldForm::text(Field field) const { return fields[static_cast<std::size_t>(field)]; }

void FieldForm::setText(Field field, const std::string& text) {
  std::string& held = fields[static_cast<std::size_t>(field)];
  if (held == text) return;
  held = text;
  fieldChanged(field);
}

// Row or column 0 becomes a huge unsigned index, which at() rejects by throwing.
std::string FieldForm::cellText(int row, int column) const { return grid.at(row - 1).at(column - 1); }

void FieldForm::setCellText(int row, int column, const std::string& text) {
  std::string& held = grid.at(row - 1).at(column - 1);
  if (held == text) return;
  // Must be stored before cellChanged, since editCell reads its level back through cellText.
  held = text;
  cellChanged(row, column);
}

void FieldForm::fieldChanged(Field field) {
  // The window's only field change handler outside the grid.
  if (field == Field::Level1) updateLevel2(*this);
}

void FieldForm::cellChanged(int row, int column) { editCell(*this, row, column); }

}  // namespace segmentation
