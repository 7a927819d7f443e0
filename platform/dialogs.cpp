#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QRegularExpression>

#include "platform/application.h"
#include "platform/picture.h"

namespace platform {

namespace {

ScriptedFileDialog scriptedFileDialog;
std::function<bool(const QString&)> scriptedReplaceAnswer;

// The patterns between a filter's parentheses, split on ";" as well as blanks.
QStringList filterPatterns(const QString& filter) {
  static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*$"));
  static const QRegularExpression separators(QStringLiteral("[; ]"));
  const QRegularExpressionMatch match = inParentheses.match(filter);
  if (!match.hasMatch()) return {};
  return match.captured(1).split(separators, Qt::SkipEmptyParts);
}

// Qt's own dialog splits a filter's patterns on blanks only, so the combined
// entry "*.bmp;*.ico;*.emf;*.wmf" would match no file. The labels stay as they
// are; the dialog's file model gets the patterns split on ";" as well.
class PictureFileDialog : public QFileDialog {
 public:
  PictureFileDialog(QWidget* parent, bool save) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted; opening it fails later.
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(pictureFilters());
    connect(this, &QFileDialog::filterSelected, this, &PictureFileDialog::applyPatterns);
    selectNameFilter(pictureFilters().constFirst());
    applyPatterns(selectedNameFilter());
  }

 private:
  void applyPatterns(const QString& filter) {
    if (auto* files = findChild<QFileSystemModel*>()) files->setNameFilters(filterPatterns(filter));
  }
};

}  // namespace

void setScriptedFileDialog(ScriptedFileDialog script) { scriptedFileDialog = std::move(script); }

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

bool TPictureDialog::Execute() {
  std::optional<QString> chosen;
  if (scriptedFileDialog) {
    chosen = scriptedFileDialog(FileDialogRequest{save_, pictureFilters()});
  } else {
    PictureFileDialog dialog(QApplication::activeWindow(), save_);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      chosen = dialog.selectedFiles().constFirst();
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
