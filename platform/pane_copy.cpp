/*
 * Passes the view copy's calls on to the two panes' pictures, and updates the view before telling
 * its owner.
 */
#include "platform/pane_copy.h"

namespace platform {

bool PaneCopyPictures::viewSharesWorkBitmap() const { return view_.Picture().SharesBitmapWith(work_.Picture()); }

bool PaneCopyPictures::fillViewLater(std::span<const foundation::Area> areas, foundation::PixelWord word) {
  return view_.FillLater(areas, word);
}

void PaneCopyPictures::viewShown() {
  view_.update();
  if (shown_) shown_();
}

}  // namespace platform
