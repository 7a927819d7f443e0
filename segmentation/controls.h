#pragma once

#include <cstdint>
#include <string>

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
  // View picture := an independent copy of the work picture (any kind, or empty).
  virtual void copyWorkToView() = 0;
  // The same, for a command that has written the work picture's pixels inside
  // `changed` alone. An implementation may then rewrite only those pixels and
  // the region frame drawn on the view since its last copy, where it can tell
  // that neither picture has changed in any other way since; otherwise it
  // copies the whole picture.
  virtual void copyWorkToView(foundation::Area changed) = 0;
  // For a command about to write the work picture and then copy it to the
  // view: the view picture made a bitmap of the work picture's size,
  // independent of it, its pixels not yet set. The caller gives it the same
  // pixels as it writes into the work picture and the work picture's own
  // everywhere else; the next copyWorkToView() then has nothing left to copy.
  // Nothing when the work picture is not a bitmap or the memory cannot be had:
  // the copy then does the whole work.
  virtual foundation::Surface workMirror() = 0;
  // The same for a command about to write the work picture's pixels inside
  // `changed` alone and then call copyWorkToView(changed): the view picture's
  // pixels, where that copy could rewrite only `changed` and the frame. The
  // caller gives the view the same pixels inside `changed` as it writes into
  // the work picture; the copy then rewrites only the frame. Nothing where the
  // copy must do more.
  virtual foundation::Surface workMirror(foundation::Area changed) = 0;
  // On the view picture's pixels: the red 1-pixel outline that GDI's
  // Rectangle(left, top, right, bottom) draws with a clear brush.
  virtual void frameRegionOnView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
};

}  // namespace segmentation
