#pragma once

#include <functional>

#include "foundation/copy_record.h"
#include "platform/image.h"

namespace platform {

// The work and view panes as the view copy keeps one a copy of the other.
class PaneCopyPictures : public foundation::CopyPictures {
 public:
  // `shown` runs once the view has its new content (a window's scroll range, say).
  PaneCopyPictures(TImage& work, TImage& view, std::function<void()> shown = {})
      : work_(work), view_(view), shown_(std::move(shown)) {}

  std::uint64_t workGeneration() const override { return work_.Picture().Generation(); }
  std::uint64_t viewGeneration() const override { return view_.Picture().Generation(); }
  bool viewIsOwnBitmapLikeWork() const override;
  foundation::ConstSurface workBitmap() const override;
  foundation::Surface viewBitmap() override { return view_.Canvas().Surface(); }
  void copyWholeToView() override { view_.SetPicture(work_.Picture()); }
  foundation::Surface makeViewLikeWork() override;
  foundation::Surface viewCanvas(bool& wasBitmap) override;
  void viewShown() override;

 private:
  TImage& work_;
  TImage& view_;
  std::function<void()> shown_;
};

}  // namespace platform
