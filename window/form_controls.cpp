#include "window/form_controls.h"

#include "segmentation/colour.h"
#include "window/morvask551.h"

namespace {

platform::TEdit* fieldOf(const TForm1& form, segmentation::Field field) {
  using segmentation::Field;
  switch (field) {
    case Field::X1: return form.Edit89;
    case Field::Y1: return form.Edit90;
    case Field::X2: return form.Edit1;
    case Field::Y2: return form.Edit2;
    case Field::Level1: return form.Edit3;
    case Field::Level2: return form.Edit15;
    case Field::PerMille: return form.Edit14;
    case Field::LargestCount: return form.Edit13;
    case Field::Limit: return form.Edit16;
  }
  return nullptr;  // not reached: every role is listed
}

}  // namespace

FormControls::FormControls(TForm1& form)
    : form_(form), workGenerationAtStart_(form.Image2->Picture().Generation()) {}

std::string FormControls::text(segmentation::Field field) const {
  return fieldOf(form_, field)->Text().toStdString();
}

void FormControls::setText(segmentation::Field field, const std::string& text) {
  fieldOf(form_, field)->SetText(QString::fromStdString(text));
}

std::string FormControls::cellText(int row, int column) const {
  return form_.gridField(row, column)->Text().toStdString();
}

void FormControls::setCellText(int row, int column, const std::string& text) {
  form_.gridField(row, column)->SetText(QString::fromStdString(text));
}

std::int32_t FormControls::armedFlag() const { return form_.Button3->Tag; }
void FormControls::setArmedFlag(std::int32_t flag) { form_.Button3->Tag = flag; }
std::int32_t FormControls::objectColour() const { return form_.Button5->Tag; }
void FormControls::setObjectColour(std::int32_t colour) { form_.Button5->Tag = colour; }

foundation::ConstSurface FormControls::sourcePixels() { return form_.Image1->Canvas().ConstSurface(); }
foundation::Surface FormControls::workPixels() { return form_.Image2->Canvas().Surface(); }

void FormControls::copyWorkToView() {
  if (mirrored_) {
    form_.Image3->FinishCopyOf(form_.Image2->Picture());
  } else {
    form_.Image3->SetPicture(form_.Image2->Picture());
  }
  mirrored_ = false;
  // A shown view pane may have taken a new size.
  form_.UpdateScrollRange();
}

void FormControls::copyWorkToView(foundation::Area changed) {
  mirrored_ = false;
  form_.Image3->SetPicture(form_.Image2->Picture(), workGenerationAtStart_, changed);
  form_.UpdateScrollRange();
}

foundation::Surface FormControls::workMirror() {
  const foundation::Surface mirror = form_.Image3->PrepareCopyOf(form_.Image2->Picture());
  mirrored_ = mirror.bits != nullptr;
  return mirror;
}

foundation::Surface FormControls::workMirror(foundation::Area changed) {
  return form_.Image3->PrepareRefreshOf(form_.Image2->Picture(), workGenerationAtStart_, changed);
}

void FormControls::frameRegionOnView(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  form_.Image3->Canvas().Outline(left, top, right, bottom, segmentation::frameColour);
}
