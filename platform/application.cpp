/*
 * Owns the main window and, unless one already exists, the Qt application, and turns exceptions
 * that leave a handler into an error box. The constructor registers the object that Application()
 * returns, so it must run before the first such call.
 */
#include "platform/application.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <stdexcept>

#include "platform/exceptions.h"
#include "platform/forms.h"

namespace platform {

namespace {
TApplication* theApplication = nullptr;
}  // namespace

TApplication::TApplication(int& argc, char** argv) {
  // A test binary may have made its own QApplication already.
  if (QApplication::instance() == nullptr) qt_ = std::make_unique<QApplication>(argc, argv);
  theApplication = this;
}

TApplication::~TApplication() {
  // The window goes before the QApplication it lives in.
  mainForm_.reset();
  // Another object constructed later may have taken the registration, which then has to stay.
  if (theApplication == this) theApplication = nullptr;
}

void TApplication::Initialize() {}

void TApplication::adoptMainForm(std::unique_ptr<TForm> form) { mainForm_ = std::move(form); }

int TApplication::Run() {
  if (mainForm_) mainForm_->show();
  return QApplication::exec();
}

QString TApplication::TitleFromFileName(const QString& fileName) {
  // Cuts at the first point, not the last: "MyApp.v2.exe" gives "MyApp", then "Myapp".
  QString title = fileName.section(QLatin1Char('.'), 0, 0);
  if (title.size() > 1) title = title.left(1) + title.mid(1).toLower();
  return title;
}

QString TApplication::Title() const {
  return TitleFromFileName(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

// A standard exception shows its own message. Anything else carries no text to read, so it is
// wrapped in a runtime_error with a fixed one.
void TApplication::Dispatch(const std::function<void()>& handler) {
  // The event boundary: nothing may leave a handler into Qt's event loop.
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
}

QString TApplication::ErrorBoxText(const QString& message) { return platform::errorBoxText(message); }

void TApplication::ShowException(const std::exception& error) {
  const QString caption = Title();
  const QString text = ErrorBoxText(QString::fromUtf8(error.what()));
  // An installed presenter takes the place of the modal box, so the call returns without waiting
  // for a user.
  if (presenter_) {
    presenter_(caption, text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, mainForm_.get());
  box.exec();
}

void TApplication::SetErrorBoxPresenter(ErrorBoxPresenter presenter) { presenter_ = std::move(presenter); }

// Throws instead of returning a reference to nothing when no application object is alive.
TApplication& Application() {
  if (theApplication == nullptr) throw std::logic_error("no application object");
  return *theApplication;
}

}  // namespace platform
