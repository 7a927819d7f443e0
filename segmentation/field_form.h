#pragma once

#include <array>
#include <string>

#include "segmentation/controls.h"

namespace segmentation {

// The window's fields and level grid held as texts, by role, starting with
// the window's initial texts. Setting a different text runs that field's
// change handler inside the call, as the window does: one holder of the
// texts and their handlers for every form that is not the window itself.
class FieldForm : public Controls {
 public:
  FieldForm();

  std::string text(Field field) const override;
  void setText(Field field, const std::string& text) override;
  std::string cellText(int row, int column) const override;
  void setCellText(int row, int column, const std::string& text) override;

 protected:
  // Run when a text has just changed: the window's change handlers, level 1's
  // updateLevel2 and the grid's editCell.
  virtual void fieldChanged(Field field);
  virtual void cellChanged(int row, int column);

  std::array<std::string, 9> fields;               // by Field
  std::array<std::array<std::string, 9>, 9> grid;  // [row - 1][column - 1]
};

}  // namespace segmentation
