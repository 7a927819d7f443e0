#pragma once

#include "segmentation/controls.h"

class TForm1;

// The segmentation commands' view of the main window: fields by role, the
// level grid, the two Tags and the three pictures. Holds nothing but the
// window; made afresh for every command, whose start it marks.
class FormControls : public segmentation::Controls {
 public:
  explicit FormControls(TForm1& form);

  std::string text(segmentation::Field field) const override;
  void setText(segmentation::Field field, const std::string& text) override;

  std::string cellText(int row, int column) const override;
  void setCellText(int row, int column, const std::string& text) override;

  std::int32_t armedFlag() const override;
  void setArmedFlag(std::int32_t flag) override;
  std::int32_t objectColour() const override;
  void setObjectColour(std::int32_t colour) override;

  foundation::ConstSurface sourcePixels() override;
  foundation::Surface workPixels() override;
  void copyWorkToView() override;
  void copyWorkToView(foundation::Area changed) override;
  foundation::Surface workMirror() override;
  foundation::Surface workMirror(foundation::Area changed) override;
  void frameRegionOnView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;

 private:
  TForm1& form_;
  std::uint64_t workGenerationAtStart_;  // the command's start, for copyWorkToView's hint
  bool mirrored_ = false;                // a mirror was handed out since the last copy
};
