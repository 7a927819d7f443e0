#include "window/morvask551.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdint>
#include <optional>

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

}  // namespace

void TForm1::N1Click(QObject*) {
  if (OpenPictureDialog1.Execute()) {
    Image1->LoadPicture(OpenPictureDialog1.FileName);
  }
  Image2->SetPicture(Image1->Picture());
  Image2->SetAutoSize(false);
  Image2->SetProportional(false);
  Image2->SetStretch(true);
  Edit1->SetText(QString::fromStdString(segmentation::writeInteger(Image1->Picture().Width())));
  Edit2->SetText(QString::fromStdString(segmentation::writeInteger(Image1->Picture().Height())));
  Image1->SetAutoSize(false);
  Image1->SetProportional(false);
  Image1->SetStretch(true);
}

namespace {

// The name a file is saved under: the chosen name, with the extension
// appended unless the name already ends with it in any letter case; nothing
// when a file of that name exists and the person keeps it.
std::optional<QString> saveName(const QString& chosen, const QString& extension) {
  const QString fileName = chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension;
  if (QFileInfo::exists(fileName) && !platform::confirmReplace(fileName)) return std::nullopt;
  return fileName;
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
  const settings::Settings loaded = settings::readSettingsFile(OpenSettingsDialog1.FileName);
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

