#pragma once

#include <cstdint>
#include <span>

#include "foundation/span.h"
#include "foundation/surface.h"

namespace foundation {

// The two pictures that a ViewCopy keeps one a copy of the other, the work
// picture and the view, as a form holds them.
class CopyPictures {
 public:
  virtual ~CopyPictures() = default;

  // View := the work picture, sharing its pixels until either is written
  // (copy on write): an independent copy to every reader, made in a moment.
  virtual void shareWorkWithView() = 0;
  // Whether the view holds the pixels of the work picture's bitmap, shared.
  virtual bool viewSharesWorkBitmap() const = 0;
  // The view lets go of everything it holds, leaving it empty.
  virtual void emptyView() = 0;
  // For a view that is a bitmap: `areas` are to be filled with `word`, when
  // the view's pixels are next reached, and drawn over them meanwhile; false
  // for a view of another kind, which is left as it is.
  virtual bool fillViewLater(std::span<const Area> areas, PixelWord word) = 0;
  // The view's pixels to draw on, by the panes' rules: an empty picture first
  // becomes a white bitmap of the pane's size, another kind than a bitmap
  // throws.
  virtual Surface viewCanvas() = 0;
  // The view has its new content: a window shows it.
  virtual void viewShown() {}
};

// The view picture as a copy of the work picture, over a form's pictures.
// The copy shares the work picture's pixels and the frame waits beside them,
// so that neither the copy nor the frame costs a pass over the picture: a
// command that rewrites the work picture has the view let go of them first,
// and shares them again at its end. A handle: it holds nothing of its own.
class ViewCopy {
 public:
  explicit ViewCopy(CopyPictures& pictures) : pictures_(pictures) {}

  // For a command about to write the work picture and then copy() it: a view
  // that shares the work picture's pixels lets go of them, so that the
  // writes need not copy the whole picture first. Call it before the work
  // picture's pixels are fetched for writing.
  void beforeWorkIsWritten();
  // View := a copy of the work picture.
  void copy();
  // The 1-pixel outline that GDI's Rectangle(left, top, right, bottom) draws
  // with a clear brush, in `word`, on the view.
  void frame(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, PixelWord word);

 private:
  CopyPictures& pictures_;
};

}  // namespace foundation
