#pragma once

#include "segmentation/controls.h"

class TForm1;

// The segmentation commands' view of the main window: fields by role, the
// level grid, the two Tags and the three pictures. Holds nothing but the
// window; made afresh for every command.
class FormControls : public segmentation::Controls {
 public:
  explicit FormControls(TForm1& form) : form_(form) {}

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
  foundation::Surface viewPixels() override;

 private:
  TForm1& form_;
};
