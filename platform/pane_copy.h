#pragma once

#include <functional>

#include "foundation/view_copy.h"
#include "platform/image.h"

namespace platform {

// The work and view panes as the view copy keeps one a copy of the other.
class PaneCopyPictures : public foundation::CopyPictures {
 public:
  // `shown` runs once the view has its new content (a window's scroll range, say).
  PaneCopyPictures(TImage& work, TImage& view, std::function<void()> shown = {})
      : work_(work), view_(view), shown_(std::move(shown)) {}

  void shareWorkWithView() override { view_.SetPictureSharingPixels(work_.Picture()); }
  bool viewSharesWorkBitmap() const override;
  void emptyView() override { view_.SetPictureSharingPixels(TPicture()); }
  bool fillViewLater(std::span<const foundation::Area> areas, foundation::PixelWord word) override;
  foundation::Surface viewCanvas() override { return view_.Canvas().Surface(); }
  void viewShown() override;

 private:
  TImage& work_;
  TImage& view_;
  std::function<void()> shown_;
};

}  // namespace platform
