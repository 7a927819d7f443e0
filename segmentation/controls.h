#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/view_copy.h"
#include "foundation/span.h"
#include "foundation/surface.h"

namespace segmentation {

// The window's fields that the segmentation commands read and write, by role.
enum class Field {
  X1,            // first column of the region
  Y1,            // first row of the region
  X2,            // last column of the region
  Y2,            // last row of the region
  Level1,
  Level2,
  PerMille,
  LargestCount,  // hidden
  Limit,         // hidden
};

// Everything the segmentation commands touch in the window. The window is the
// only holder of state: every command reads what it needs through this
// interface when it runs and writes its results back through it.
//
// Texts are UTF-8. Setting a text runs that field's change handler at once,
// inside the call, unless the field already holds that text.
//
// The canvas accessors follow the picture panes' rules: an empty picture first
// becomes a white bitmap of its pane's size; a picture that is not a bitmap
// makes them throw (the error propagates out of the command unchanged).
class Controls {
 public:
  virtual ~Controls() = default;

  virtual std::string text(Field field) const = 0;
  virtual void setText(Field field, const std::string& text) = 0;

  // The level grid; row and column are 1..9.
  virtual std::string cellText(int row, int column) const = 0;
  virtual void setCellText(int row, int column, const std::string& text) = 0;

  virtual std::int32_t armedFlag() const = 0;
  virtual void setArmedFlag(std::int32_t flag) = 0;
  virtual std::int32_t objectColour() const = 0;
  virtual void setObjectColour(std::int32_t colour) = 0;

  // Source picture, read only.
  virtual foundation::ConstSurface sourcePixels() = 0;
  // Work picture, written; independent of the source from here on.
  virtual foundation::Surface workPixels() = 0;
  // The view picture, kept a copy of the work picture: a command that writes
  // the work picture says so before it fetches its pixels, copies it to the
  // view at its end, and may frame the region there (frame, in frameColour).
  // Nothing for a form that shows no view: such a command copies nothing and
  // draws no frame.
  virtual std::optional<foundation::ViewCopy> viewCopy() = 0;
};

}  // namespace segmentation
