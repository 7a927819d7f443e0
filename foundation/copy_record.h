#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/span.h"
#include "foundation/surface.h"

namespace foundation {

// What is known of a picture kept as a copy of another, so that refreshing
// the copy can rewrite only what differs. Pictures are told apart by their
// generations, counters that change with every change of content: equal
// generations mean equal pixels.
class CopyRecord {
 public:
  // The copy has just been made whole; the two generations are those now.
  void copiedWhole(std::uint64_t original, std::uint64_t copy);
  // `areas` have just been written on the copy alone, taking it from
  // generation `before` to `after`.
  void wroteOnCopy(std::uint64_t before, std::uint64_t after, std::span<const Area> areas);
  // `area` of the copy is being written with the pixels the original gets
  // there, taking the copy from generation `before` to `after`: a refresh
  // for a change of the original inside `area` need not copy it again.
  void mirroring(std::uint64_t before, std::uint64_t after, Area area);
  // Nothing is known any more.
  void forget() { known_ = false; }

  // What to copy again to make the copy equal the original, whose generation
  // was `originalBefore` before it changed inside `changed` alone, while the
  // copy has generation `copyNow`: `changed` (unless it was mirrored) and the
  // areas written on the copy. Nothing when that is not known; then the whole
  // picture must be copied.
  std::optional<std::vector<Area>> areasToRefresh(std::uint64_t originalBefore, std::uint64_t copyNow,
                                                  Area changed) const;

 private:
  bool known_ = false;
  std::uint64_t original_ = 0;
  std::uint64_t copy_ = 0;
  std::vector<Area> written_;
  std::optional<Area> mirrored_;
};

// The two pictures that a ViewCopy keeps one a copy of the other, the work
// picture and the view, as a form holds them.
class CopyPictures {
 public:
  virtual ~CopyPictures() = default;

  virtual std::uint64_t workGeneration() const = 0;
  virtual std::uint64_t viewGeneration() const = 0;
  // Whether the view is a bitmap of the work picture's size and pixel format
  // whose pixels are its own: writing them copies nothing first.
  virtual bool viewIsOwnBitmapLikeWork() const = 0;
  // The work picture's pixels; only while it is a bitmap.
  virtual ConstSurface workBitmap() const = 0;
  // The view's pixels for writing, bumping its generation; only while
  // viewIsOwnBitmapLikeWork().
  virtual Surface viewBitmap() = 0;
  // View := an independent copy of the work picture, whatever its kind,
  // reusing the view's memory where it can.
  virtual void copyWholeToView() = 0;
  // View := a bitmap of the work picture's size and format, independent of
  // it, its pixels not set (the view's memory reused where it can); its
  // pixels, or nothing when the work picture is not a bitmap or the memory
  // cannot be had.
  virtual Surface makeViewLikeWork() = 0;
  // The view's pixels to draw on, by the panes' rules: an empty picture first
  // becomes a white bitmap of the pane's size, another kind than a bitmap
  // throws. `wasBitmap` tells whether it was a bitmap before.
  virtual Surface viewCanvas(bool& wasBitmap) = 0;
  // The view has its new content: a window shows it.
  virtual void viewShown() {}
};

// What is known of the view picture as a copy of the work picture: the
// generations both had at the last copy and the pixels written on the view
// since, the start of the command that runs, a mirror handed out. A form
// keeps one for its view; ViewCopy works on it.
struct ViewState {
  CopyRecord record;
  std::optional<std::uint64_t> commandStart;  // the work picture's generation when the command began
  bool mirrored = false;                      // ViewCopy::mirror() was handed out since the last copy
};

// The view picture as a copy of the work picture, over a form's pictures and
// its view state: the one keeper of what the view holds, so that a command
// that changed the work picture in one area rewrites only that area and the
// frame. A handle: it holds nothing of its own.
class ViewCopy {
 public:
  ViewCopy(ViewState& state, CopyPictures& pictures) : state_(state), pictures_(pictures) {}

  // A command that may write the work picture begins: its changes count from
  // the work picture's generation now. Returns the start of the command it
  // runs inside, if any, for endCommand.
  std::optional<std::uint64_t> beginCommand();
  void endCommand(std::optional<std::uint64_t> outer) { state_.commandStart = outer; }

  // View := a copy of the work picture.
  void copy();
  // The same for a command that has written the work picture inside
  // `changed` alone: where the view can tell that neither picture has changed
  // in any other way since its last copy, only `changed` and the pixels
  // written on the view since are copied; otherwise the whole picture.
  void copy(Area changed);
  // For a command about to write the work picture and then copy() it: the
  // view made a bitmap of the work picture's size, its pixels not yet set.
  // The caller gives it the same pixels as it writes into the work picture
  // and the work picture's own everywhere else; copy() then has nothing left
  // to do. Nothing when the work picture is not a bitmap or the memory cannot
  // be had: copy() then does the whole work.
  Surface mirror();
  // The same for a command about to write the work picture inside `changed`
  // alone and then copy(changed): the view's pixels where that copy could
  // rewrite only `changed` and the frame. The caller gives the view the same
  // pixels inside `changed` as it writes into the work picture. Nothing where
  // the copy must do more.
  Surface mirror(Area changed);
  // The 1-pixel outline that GDI's Rectangle(left, top, right, bottom) draws
  // with a clear brush, in `word`, on the view.
  void frame(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, PixelWord word);

 private:
  void copyWhole();
  // What copy(changed) must copy, or nothing when it must copy the whole picture.
  std::optional<std::vector<Area>> areasToRefresh(Area changed) const;

  ViewState& state_;
  CopyPictures& pictures_;
};

}  // namespace foundation
