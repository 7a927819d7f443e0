#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace platform {

// What a file dialog asks: whether it opens or saves, and its filters.
struct FileDialogRequest {
  bool save = false;
  QStringList filters;  // "All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", ...
};
// Tests put a scripted answer in place of the modal dialog: a file name, or
// nothing for cancel.
using ScriptedFileDialog = std::function<std::optional<QString>(const FileDialogRequest&)>;
void setScriptedFileDialog(ScriptedFileDialog script);
// The filter that scripted dialogs report as chosen; empty for their first.
void setScriptedNameFilter(QString filter);

// The picture filter list: the combined entry, then the kinds from the last
// in the loader's list to the first.
QStringList pictureFilters();

// The filter list of the settings dialogs: "Settings (*.json)".
QStringList settingsFilters();

// The filter of the scan dialog: "Scans (*.png *.tif *.tiff *.jpg *.jpeg *.bmp)".
QStringList scanFilters();
// The filters of the black and white save dialog, TIFF Group 4 first, then PNG.
QStringList bilevelFilters();

// Qt's own (non-native) file dialog, modal, with the given filters and the
// first one selected.
class TFileDialog {
 public:
  TFileDialog(bool save, QStringList filters) : save_(save), filters_(std::move(filters)) {}
  bool Execute();  // true when a name was confirmed
  QString FileName;
  QString SelectedFilter;  // the filter chosen when the name was confirmed

 private:
  bool save_;
  QStringList filters_;
};

// The file dialog with the picture filters.
class TPictureDialog : public TFileDialog {
 public:
  explicit TPictureDialog(bool save) : TFileDialog(save, pictureFilters()) {}
};
class TOpenPictureDialog : public TPictureDialog {
 public:
  TOpenPictureDialog() : TPictureDialog(false) {}
};
class TSavePictureDialog : public TPictureDialog {
 public:
  TSavePictureDialog() : TPictureDialog(true) {}
};

// The file dialog with the settings filter.
class TOpenSettingsDialog : public TFileDialog {
 public:
  TOpenSettingsDialog() : TFileDialog(false, settingsFilters()) {}
};
class TSaveSettingsDialog : public TFileDialog {
 public:
  TSaveSettingsDialog() : TFileDialog(true, settingsFilters()) {}
};

// The file dialogs of scans and of black and white results.
class TOpenScanDialog : public TFileDialog {
 public:
  TOpenScanDialog() : TFileDialog(false, scanFilters()) {}
};
class TSaveBilevelDialog : public TFileDialog {
 public:
  TSaveBilevelDialog() : TFileDialog(true, bilevelFilters()) {}
};

// Asks whether to replace an existing file: Yes / No, No the default. Tests
// script the answer.
bool confirmReplace(const QString& fileName);
void setScriptedReplaceAnswer(std::function<bool(const QString&)> script);

}  // namespace platform
