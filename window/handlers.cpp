#include "window/morvask551.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/bilevel_file.h"
#include "segmentation/automatic_levels.h"
#include "segmentation/cell_edit.h"
#include "segmentation/level_analysis.h"
#include "segmentation/number_text.h"
#include "segmentation/object_colour.h"
#include "settings/replay.h"
#include "settings/settings_file.h"

// The main window's handlers: each reads the controls, calls the segmentation
// code or the files' code and writes the results back into the controls.

namespace {

std::int32_t readField(const platform::TEdit* field) {
  return segmentation::readInteger(field->Text().toStdString());
}

// What the open command does once the dialog has closed, with the source
// picture loaded or kept: the work picture becomes a copy of it, x2 and y2
// its size, both panes stretched.
void showSourcePicture(TForm1& form) {
  form.Image2->SetPicture(form.Image1->Picture());
  form.Image2->SetAutoSize(false);
  form.Image2->SetProportional(false);
  form.Image2->SetStretch(true);
  form.Edit1->SetText(QString::fromStdString(segmentation::writeInteger(form.Image1->Picture().Width())));
  form.Edit2->SetText(QString::fromStdString(segmentation::writeInteger(form.Image1->Picture().Height())));
  form.Image1->SetAutoSize(false);
  form.Image1->SetProportional(false);
  form.Image1->SetStretch(true);
}

}  // namespace

void TForm1::N1Click(QObject*) {
  if (OpenPictureDialog1.Execute()) {
    Image1->LoadPicture(OpenPictureDialog1.FileName);
  }
  showSourcePicture(*this);
}

namespace {

// The name when it may be written: nothing when a file of that name exists
// and the person keeps it.
std::optional<QString> confirmedName(const QString& fileName) {
  if (QFileInfo::exists(fileName) && !platform::confirmReplace(fileName)) return std::nullopt;
  return fileName;
}

// The name a file is saved under: the chosen name, with the extension
// appended unless the name already ends with it in any letter case; nothing
// when a file of that name exists and the person keeps it.
std::optional<QString> saveName(const QString& chosen, const QString& extension) {
  return confirmedName(chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension);
}

}  // namespace

void TForm1::N2Click(QObject*) {
  if (!SavePictureDialog1.Execute()) return;
  const platform::TPicture& work = Image2->Picture();
  if (work.Empty()) return;
  if (const auto fileName = saveName(SavePictureDialog1.FileName, work.FileExtension())) work.SaveToFile(*fileName);
}

namespace {

const QString settingsExtension = QStringLiteral(".json");

}  // namespace

void TForm1::N3Click(QObject*) {
  if (!SaveSettingsDialog1.Execute()) return;
  const auto fileName = saveName(SaveSettingsDialog1.FileName, settingsExtension);
  if (!fileName) return;
  settings::Settings current = settings::captureSettings(FormControls(commandControls()));
  current.viewX = Edit91->Text().toStdString();
  current.viewY = Edit92->Text().toStdString();
  if (!Image1->Picture().Empty()) {
    current.pictureWidth = Image1->Picture().Width();
    current.pictureHeight = Image1->Picture().Height();
  }
  platform::saveFileBytes(*fileName, settings::formatSettings(current));
}

void TForm1::N4Click(QObject*) {
  if (!OpenSettingsDialog1.Execute()) return;
  const settings::Settings loaded = settings::readSettingsFile(QFile::encodeName(OpenSettingsDialog1.FileName).toStdString());
  // As a person would set them: the fields, the view position, then the
  // analysis and the grid.
  FormControls controls(commandControls());
  settings::applyFields(controls, loaded);
  if (loaded.viewX) Edit91->SetText(QString::fromStdString(*loaded.viewX));
  if (loaded.viewY) Edit92->SetText(QString::fromStdString(*loaded.viewY));
  settings::applyAnalysis(controls, loaded, settings::GridUse::Fixed);
}

// What a person would do: press "уровень", then type each cell's suggested
// level into its grid field.
void TForm1::N6Click(QObject*) {
  Button3Click(Button3);
  FormControls controls(commandControls());
  segmentation::typeAutomaticLevels(controls);
}

// The scan's first page goes into the source pane as a bitmap does.
void TForm1::N7Click(QObject*) {
  if (OpenScanDialog1.Execute()) {
    OpenScan(OpenScanDialog1.FileName);
    return;
  }
  showSourcePicture(*this);
}

void TForm1::OpenScan(const QString& fileName) {
  Image1->LoadScan(fileName);
  showSourcePicture(*this);
}

// The work picture as a 1-bit file: of the kind its typed extension names,
// or else of the chosen filter's kind with that kind's extension appended.
void TForm1::N8Click(QObject*) {
  if (!SaveBilevelDialog1.Execute()) return;
  const platform::TPicture& work = Image2->Picture();
  if (work.Empty()) return;
  const QString& chosen = SaveBilevelDialog1.FileName;
  const platform::BilevelFormat filterFormat = SaveBilevelDialog1.SelectedFilter.startsWith(QLatin1String("PNG"))
                                                   ? platform::BilevelFormat::Png
                                                   : platform::BilevelFormat::Tiff;
  const std::optional<platform::BilevelFormat> typed = platform::bilevelFormatOfName(chosen);
  const platform::BilevelFormat format = typed.value_or(filterFormat);
  const auto fileName = confirmedName(typed ? chosen : chosen + platform::bilevelExtension(format));
  if (!fileName) return;
  platform::BilevelFile file(format);
  file.AddPage(work, Button5->Tag);
  file.Save(*fileName);
}

void TForm1::Button3Click(QObject*) {
  FormControls controls(commandControls());
  segmentation::runLevelAnalysis(controls);
}

void TForm1::Edit3Change(QObject*) {
  FormControls controls(commandControls());
  segmentation::updateLevel2(controls);
}

namespace {

// Qt cannot place a widget arbitrarily far away, and the scroll offset added
// to the position must not overflow; a pane this far off is out of sight
// either way.
int clampedCoordinate(std::int32_t coordinate) {
  return std::clamp(coordinate, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Puts the view pane at the position typed into Edit91 and Edit92. Left and
// Top count from the visible part of the client area as it is scrolled now;
// once placed, the pane moves with the content.
void placeViewPane(TForm1& form) {
  const int left = clampedCoordinate(readField(form.Edit91));
  const int top = clampedCoordinate(readField(form.Edit92));
  form.PlaceControl(form.Image3, left, top);
  form.UpdateScrollRange();
}

}  // namespace

void TForm1::Button2Click(QObject*) {
  Image3->SetAutoSize(true);
  Image3->SetProportional(true);
  Image3->SetStretch(false);
  viewCopy().copy();  // Image3.Picture := Image2.Picture, as the view copy keeps it
  Image3->setVisible(Image3->isHidden());
  placeViewPane(*this);
}

void TForm1::gridChange(int row, int column) {
  FormControls controls(commandControls());
  segmentation::editCell(controls, row, column);
}

void TForm1::Button5Click(QObject*) {
  FormControls controls(commandControls());
  segmentation::toggleObjectColour(controls);
}

void TForm1::Button6Click(QObject*) { placeViewPane(*this); }

