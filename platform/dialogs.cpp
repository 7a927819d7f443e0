#include "platform/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "platform/application.h"
#include "platform/picture.h"
#include "platform/scan_file.h"

namespace platform {

namespace {

ScriptedFileDialog scriptedFileDialog;
QString scriptedNameFilter;
std::function<bool(const QString&)> scriptedReplaceAnswer;

// The patterns between a filter's parentheses, split on ";" as well as blanks.
QStringList filterPatterns(const QString& filter) {
  static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
  static const QRegularExpression separators(QStringLiteral("[; ]"));
  const QRegularExpressionMatch match = inParentheses.match(filter);
  if (!match.hasMatch()) return {};
  return match.captured(1).split(separators, Qt::SkipEmptyParts);
}

// Qt's own dialog, with three of its ways changed:
// - It splits a filter's patterns on blanks only, so the combined entry
//   "*.bmp;*.ico;*.emf;*.wmf" would match no file. The labels stay as they
//   are; the dialog's file model gets the patterns split on ";" as well.
// - On a filter change while saving it puts the filter's extension in place
//   of the typed one. A filter only narrows the list of names shown here: the
//   typed name stays as it is.
// - It refuses, without a word, the name of a missing file that is longer than
//   the folder allows. Such a name is taken like any other name of a missing
//   file, so that opening or writing it reports the system's reason.
class FileDialog : public QFileDialog {
 public:
  FileDialog(QWidget* parent, bool save, const QStringList& filters) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted; opening it fails later.
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(filters);
    // Qt's own handler of a chosen filter rewrites the typed name and sets the
    // model's patterns; applyPatterns does the latter alone.
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      disconnect(types, &QComboBox::activated, this, nullptr);
    }
    connect(this, &QFileDialog::filterSelected, this, &FileDialog::applyPatterns);
    selectNameFilter(filters.constFirst());
    applyPatterns(selectedNameFilter());
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
      confirm_ = buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
      if (confirm_ != nullptr) confirm_->installEventFilter(this);
    }
  }

  void accept() override {
    if (namesMissingFile()) {
      QDialog::accept();
    } else {
      QFileDialog::accept();
    }
  }

 protected:
  // Qt sets the confirm button afresh whenever the name or the folder changes,
  // greying it out for a name too long; a missing file's name keeps it usable.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == confirm_ && event->type() == QEvent::EnabledChange && !confirm_->isEnabled() &&
        namesMissingFile()) {
      confirm_->setEnabled(true);
    }
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  void applyPatterns(const QString& filter) {
    if (auto* files = findChild<QFileSystemModel*>()) files->setNameFilters(filterPatterns(filter));
  }

  // With no name typed the dialog's choice is its folder, which exists.
  bool namesMissingFile() const {
    const QStringList files = selectedFiles();
    return !files.isEmpty() && !QFileInfo::exists(files.constFirst());
  }

  QPushButton* confirm_ = nullptr;
};

}  // namespace

void setScriptedFileDialog(ScriptedFileDialog script) { scriptedFileDialog = std::move(script); }

void setScriptedNameFilter(QString filter) { scriptedNameFilter = std::move(filter); }

QStringList pictureFilters() {
  QStringList all;
  QStringList entries;
  for (auto kind = std::rbegin(pictureKinds); kind != std::rend(pictureKinds); ++kind) {
    const QString pattern = QStringLiteral("*.") + QLatin1String(kind->extension);
    all << pattern;
    entries << QStringLiteral("%1 (%2)").arg(QLatin1String(kind->label), pattern);
  }
  entries.prepend(QStringLiteral("All (%1)").arg(all.join(QLatin1Char(';'))));
  return entries;
}

QStringList settingsFilters() { return {QStringLiteral("Settings (*.json)")}; }

QStringList scanFilters() {
  QStringList patterns;
  for (const codecs::ScanExtension& entry : codecs::scanFileExtensions)
    patterns << QStringLiteral("*.") + QLatin1String(entry.extension);
  return {QStringLiteral("Scans (%1)").arg(patterns.join(QLatin1Char(' ')))};
}

QStringList bilevelFilters() {
  return {QStringLiteral("TIFF Group 4 (*.tif *.tiff)"), QStringLiteral("PNG 1-bit (*.png)")};
}

bool TFileDialog::Execute() {
  std::optional<QString> chosen;
  if (scriptedFileDialog) {
    chosen = scriptedFileDialog(FileDialogRequest{save_, filters_});
    SelectedFilter = scriptedNameFilter.isEmpty() ? filters_.value(0) : scriptedNameFilter;
  } else {
    FileDialog dialog(QApplication::activeWindow(), save_, filters_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = dialog.selectedFiles().constFirst();
      SelectedFilter = dialog.selectedNameFilter();
    }
  }
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

void setScriptedReplaceAnswer(std::function<bool(const QString&)> script) {
  scriptedReplaceAnswer = std::move(script);
}

bool confirmReplace(const QString& fileName) {
  if (scriptedReplaceAnswer) return scriptedReplaceAnswer(fileName);
  const QMessageBox::StandardButton answer = QMessageBox::question(
      QApplication::activeWindow(), Application().Title(),
      QStringLiteral("Replace the existing file \"%1\"?").arg(fileName),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  return answer == QMessageBox::Yes;
}

}  // namespace platform
