#pragma once

#include <array>
#include <optional>

#include "platform/forms.h"
#include "platform/image.h"
#include "platform/stdctrls.h"
#include "segmentation/controls.h"

// The main window's controls that the segmentation commands read and write.
struct WindowControls {
  platform::TForm* form;                                  // scrolls over the view pane
  std::array<platform::TEdit*, 9> fields;                 // by segmentation::Field
  std::array<std::array<platform::TEdit*, 9>, 9> grid;    // [row - 1][column - 1]
  platform::TButton* armedFlag;                           // in its Tag
  platform::TButton* objectColour;                        // in its Tag
  platform::TImage* source;
  platform::TImage* work;
  platform::TImage* view;
  foundation::ViewCopy viewCopy;  // the view pane as a copy of the work pane
};

// The segmentation commands' view of the main window: fields by role, the
// level grid, the two Tags and the three pictures. Holds nothing but the
// window's controls; made afresh for every command.
class FormControls : public segmentation::Controls {
 public:
  explicit FormControls(const WindowControls& window);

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
  std::optional<foundation::ViewCopy> viewCopy() override { return window_.viewCopy; }

 private:
  WindowControls window_;
};
