#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace platform {

class TForm;

// The error box as the user sees it: caption and text. Tests replace the modal
// box with a recorder.
using ErrorBoxPresenter = std::function<void(const QString& caption, const QString& text)>;

// The application object: makes the main window, runs the event loop, and is
// the event boundary: every handler runs through Dispatch(), which shows any
// error leaving it in the error box and lets the program go on.
class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();

  void Initialize();
  // Creates the main window (not shown yet).
  template <class Form>
  Form* CreateForm() {
    auto form = std::make_unique<Form>();
    Form* raw = form.get();
    adoptMainForm(std::move(form));
    return raw;
  }
  // Shows the main window and processes events until it is closed.
  int Run();

  // The program file's name up to its first point, every character after the
  // first in lower case.
  QString Title() const;
  // The same rule for a given file name ("morvask55" gives "morvask55",
  // "MORVASK55.EXE" gives "Morvask55").
  static QString TitleFromFileName(const QString& fileName);

  // Runs one handler; an error that leaves it goes to the error box.
  void Dispatch(const std::function<void()>& handler);
  // Shows the error box: stop icon, one OK button, captioned with Title(), the
  // message with a full stop appended when its last character's code is above
  // the point's.
  void ShowException(const std::exception& error);
  static QString ErrorBoxText(const QString& message);

  void SetErrorBoxPresenter(ErrorBoxPresenter presenter);

 private:
  void adoptMainForm(std::unique_ptr<TForm> form);

  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<TForm> mainForm_;
  ErrorBoxPresenter presenter_;
};

// The one application object, once constructed.
TApplication& Application();

}  // namespace platform
