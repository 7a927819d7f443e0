#include "window/form_controls.h"

#include "segmentation/colour.h"

FormControls::FormControls(const WindowControls& window)
    : window_(window), workGenerationAtStart_(window.work->Picture().Generation()) {}

std::string FormControls::text(segmentation::Field field) const {
  return window_.fields[static_cast<std::size_t>(field)]->Text().toStdString();
}

void FormControls::setText(segmentation::Field field, const std::string& text) {
  window_.fields[static_cast<std::size_t>(field)]->SetText(QString::fromStdString(text));
}

std::string FormControls::cellText(int row, int column) const {
  return window_.grid.at(row - 1).at(column - 1)->Text().toStdString();
}

void FormControls::setCellText(int row, int column, const std::string& text) {
  window_.grid.at(row - 1).at(column - 1)->SetText(QString::fromStdString(text));
}

std::int32_t FormControls::armedFlag() const { return window_.armedFlag->Tag; }
void FormControls::setArmedFlag(std::int32_t flag) { window_.armedFlag->Tag = flag; }
std::int32_t FormControls::objectColour() const { return window_.objectColour->Tag; }
void FormControls::setObjectColour(std::int32_t colour) { window_.objectColour->Tag = colour; }

foundation::ConstSurface FormControls::sourcePixels() { return window_.source->Canvas().ConstSurface(); }
foundation::Surface FormControls::workPixels() { return window_.work->Canvas().Surface(); }

void FormControls::copyWorkToView() {
  if (mirrored_) {
    window_.view->FinishCopyOf(window_.work->Picture());
  } else {
    window_.view->SetPicture(window_.work->Picture());
  }
  mirrored_ = false;
  // A shown view pane may have taken a new size.
  window_.form->UpdateScrollRange();
}

void FormControls::copyWorkToView(foundation::Area changed) {
  mirrored_ = false;
  window_.view->SetPicture(window_.work->Picture(), workGenerationAtStart_, changed);
  window_.form->UpdateScrollRange();
}

foundation::Surface FormControls::workMirror() {
  const foundation::Surface mirror = window_.view->PrepareCopyOf(window_.work->Picture());
  mirrored_ = mirror.bits != nullptr;
  return mirror;
}

foundation::Surface FormControls::workMirror(foundation::Area changed) {
  return window_.view->PrepareRefreshOf(window_.work->Picture(), workGenerationAtStart_, changed);
}

void FormControls::frameRegionOnView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  window_.view->Canvas().Outline(left, top, right, bottom, segmentation::frameColour);
}
