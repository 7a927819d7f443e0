#pragma once

#include "segmentation/controls.h"

namespace segmentation {

// The texts the window's fields hold when it is created: one table for the
// window's layout and for every other holder of the window's fields.
constexpr const char* initialText(Field field) {
  switch (field) {
    case Field::X1:
    case Field::Y1:
      return "1";
    case Field::PerMille:
      return "300";
    case Field::X2:
    case Field::Y2:
    case Field::Level1:
    case Field::Level2:
    case Field::LargestCount:
    case Field::Limit:
      break;
  }
  return "0";
}
// Every field of the level grid.
inline constexpr char initialCellText[] = "0";
// The view picture's position, which only the window has.
inline constexpr char initialViewX[] = "352";
inline constexpr char initialViewY[] = "-146";

}  // namespace segmentation
