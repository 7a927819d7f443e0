#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <memory>
#include <span>

#include "foundation/outline.h"
#include "foundation/view_copy.h"
#include "segmentation/field_form.h"

namespace segmentation {

// A picture held in memory as a pane would hold it: nothing, a bitmap, or a
// picture of another kind (an icon, a metafile) whose pixels cannot be reached.
// Copies share their pixels until one is written, as the panes' pictures do.
class MemoryPicture {
 public:
  enum class Kind { Empty, Bitmap, NotBitmap };

  static MemoryPicture bitmap(std::int32_t width, std::int32_t height, foundation::Colour fill = 0x00FFFFFF);
  static MemoryPicture notBitmap();

  Kind kind() const { return kind_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }

  // -1 outside the bitmap; writes outside it are lost.
  foundation::Colour pixel(std::int64_t x, std::int64_t y) const;
  void setPixel(std::int64_t x, std::int64_t y, foundation::Colour colour);

  // The bitmap's pixels. An empty picture first becomes a white bitmap of the
  // pane's size; any other kind throws.
  foundation::Surface surface(std::int32_t paneWidth, std::int32_t paneHeight);
  // A bitmap's pixels for reading; nothing for another kind.
  foundation::ConstSurface pixels() const;
  // A bitmap's `areas` := `word`, written when its pixels are next reached.
  void fillLater(std::span<const foundation::Area> areas, foundation::PixelWord word);
  // Whether both are bitmaps over the same memory of pixels.
  bool sharesBitmapWith(const MemoryPicture& other) const;

  // Changes with every access that may write a pixel; a copy keeps it, so
  // equal generations mean equal pictures.
  std::uint64_t generation() const { return generation_; }

  // The same kind, size and pixels.
  bool operator==(const MemoryPicture& other) const;

 private:
  Kind kind_ = Kind::Empty;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  // The pixels as they stand, the fills written, for reading.
  const std::vector<foundation::PixelWord>& words() const;
  // The pixels made this picture's own where they were shared.
  void detach() const;

  mutable std::shared_ptr<std::vector<foundation::PixelWord>> words_;  // a reader makes its own before it writes the fills
  mutable foundation::PendingFills pending_;  // written by readers, leaving the content as it was
  std::uint64_t generation_ = 0;
};

// The window's fields, tags and pictures in plain memory, for tests and
// benchmarks. Once its handlers are connected, setting a different text runs
// the change handler inside the call, as the window does; every write and
// picture access is logged in order.
class MemoryForm : public FieldForm, private foundation::CopyPictures {
 public:
  static constexpr std::int32_t paneWidth = 329;
  static constexpr std::int32_t paneHeight = 297;

  // Binds the grid fields to editCell and level 1 to updateLevel2, as the
  // window binds its change events.
  void connectHandlers();

  std::int32_t armedFlag() const override { return armed; }
  void setArmedFlag(std::int32_t flag) override;
  std::int32_t objectColour() const override { return object; }
  void setObjectColour(std::int32_t colour) override;
  foundation::ConstSurface sourcePixels() override;
  foundation::Surface workPixels() override;
  std::optional<foundation::ViewCopy> viewCopy() override { return foundation::ViewCopy(*this); }

  // The texts, written straight by tests that set up a form without running handlers.
  using FieldForm::fields;
  using FieldForm::grid;
  std::int32_t armed = 0;
  std::int32_t object = 0;
  MemoryPicture source;
  MemoryPicture work;
  MemoryPicture view;

  // "X1=1", "cell(2,9)=120", "armed=0", "object=255", "source", "work",
  // "copy" (of the work picture to the view), "view" (the frame drawn on it),
  // in the order they happened.
  std::vector<std::string> log;

 protected:
  void fieldChanged(Field field) override;
  void cellChanged(int row, int column) override;

 private:
  // The work picture and the view, as the view copy sees them.
  void shareWorkWithView() override { view = work; }
  bool viewSharesWorkBitmap() const override { return view.sharesBitmapWith(work); }
  void emptyView() override { view = MemoryPicture(); }
  bool fillViewLater(std::span<const foundation::Area> areas, foundation::PixelWord word) override;
  foundation::Surface viewCanvas() override;
  void viewShown() override { log.push_back("copy"); }

  bool handlersConnected_ = false;
};

const char* fieldName(Field field);

}  // namespace segmentation
