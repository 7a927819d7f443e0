#pragma once

#include <array>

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
};

// The segmentation commands' view of the main window: fields by role, the
// level grid, the two Tags and the three pictures. Holds nothing but the
// window's controls; made afresh for every command, whose start it marks.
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
  void copyWorkToView() override;
  void copyWorkToView(foundation::Area changed) override;
  foundation::Surface workMirror() override;
  foundation::Surface workMirror(foundation::Area changed) override;
  void frameRegionOnView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;

 private:
  WindowControls window_;
  std::uint64_t workGenerationAtStart_;  // the command's start, for copyWorkToView's hint
  bool mirrored_ = false;                // a mirror was handed out since the last copy
};
