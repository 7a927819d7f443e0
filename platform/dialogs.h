#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

// What a picture dialog asks: whether it opens or saves, and its filters.
struct FileDialogRequest {
  bool save = false;
  QStringList filters;  // "All (*.bmp;*.ico;*.emf;*.wmf)", "Bitmaps (*.bmp)", ...
};
// Tests put a scripted answer in place of the modal dialog: a file name, or
// nothing for cancel.
using ScriptedFileDialog = std::function<std::optional<QString>(const FileDialogRequest&)>;
void setScriptedFileDialog(ScriptedFileDialog script);

// The picture filter list: the combined entry, then the kinds from the last
// in the loader's list to the first.
QStringList pictureFilters();

// Qt's own (non-native) file dialog, modal, with the picture filters and the
// first one selected.
class TPictureDialog {
 public:
  explicit TPictureDialog(bool save) : save_(save) {}
  bool Execute();  // true when a name was confirmed
  QString FileName;

 private:
  bool save_;
};

class TOpenPictureDialog : public TPictureDialog {
 public:
  TOpenPictureDialog() : TPictureDialog(false) {}
};
class TSavePictureDialog : public TPictureDialog {
 public:
  TSavePictureDialog() : TPictureDialog(true) {}
};

// Asks whether to replace an existing file: Yes / No, No the default. Tests
// script the answer.
bool confirmReplace(const QString& fileName);
void setScriptedReplaceAnswer(std::function<bool(const QString&)> script);

}  // namespace platform
