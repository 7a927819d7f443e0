#include "platform/pane_copy.h"

#include "platform/pixels_of.h"

namespace platform {

bool PaneCopyPictures::viewIsOwnBitmapLikeWork() const {
  // A bitmap shared with any other picture would first be copied whole.
  return view_.Picture().SameBitmapShape(work_.Picture()) && view_.Picture().Bitmap().isDetached();
}

foundation::ConstSurface PaneCopyPictures::workBitmap() const { return pixelsOf(work_.Picture().Bitmap()); }

foundation::Surface PaneCopyPictures::makeViewLikeWork() {
  const TPicture& work = work_.Picture();
  if (work.Kind() != GraphicKind::Bitmap) return {};
  if (!viewIsOwnBitmapLikeWork()) {
    QImage fresh(work.Bitmap().size(), work.Bitmap().format());
    if (fresh.isNull()) return {};
    TPicture blank;
    blank.SetBitmap(std::move(fresh));
    view_.SetPicture(blank);
  }
  return view_.Canvas().Surface();
}

foundation::Surface PaneCopyPictures::viewCanvas(bool& wasBitmap) {
  wasBitmap = view_.Picture().Kind() == GraphicKind::Bitmap;
  return view_.Canvas().Surface();
}

void PaneCopyPictures::viewShown() {
  view_.update();
  if (shown_) shown_();
}

}  // namespace platform
