#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "window/morvask551.h"

// A fresh main window as the program makes it, shown offscreen, with the
// dialogs scripted and the error box recorded.
class WindowTest : public ::testing::Test {
 protected:
  struct ErrorBox {
    QString caption;
    QString text;
  };

  void SetUp() override;
  void TearDown() override;

  template <class Control>
  Control* control(const QString& name) const {
    auto* found = form->findChild<Control*>(name);
    if (found == nullptr) ADD_FAILURE() << "no control " << name.toStdString();
    return found;
  }
  platform::TEdit* field(const QString& name) const { return control<platform::TEdit>(name); }
  platform::TImage* pane(const QString& name) const { return control<platform::TImage>(name); }
  platform::TEdit* gridField(int row, int column) const;
  std::string text(const QString& fieldName) const { return field(fieldName)->Text().toStdString(); }

  // Input as the user gives it.
  void click(const QString& buttonName);
  void chooseMenu(const QString& itemName);
  // Replaces the whole text of a field by typing: one change for the first
  // key (it replaces the selection), one per further key.
  void type(const QString& fieldName, const QString& text);

  // The file menu with a scripted answer: a path, or cancel.
  void open(const QString& path);
  void cancelOpen();
  void save(const QString& path);

  // Files in a fresh folder.
  QString path(const QString& name) const { return folder.filePath(name); }
  QString writeBitmap(const QString& name, const QImage& picture) const;
  QString writeBytes(const QString& name, const QByteArray& bytes) const;
  QString writeIcon(const QString& name) const;

  std::unique_ptr<TForm1> form;
  QTemporaryDir folder;
  std::vector<ErrorBox> errors;
  std::deque<std::optional<QString>> dialogAnswers;
  std::vector<platform::FileDialogRequest> dialogRequests;
  std::vector<QString> replaceQuestions;
  bool replaceAnswer = false;
};

// The fixture picture: the red component varies block by block so that the
// cells' counts differ; green and blue are there to be ignored.
QImage fixturePicture(int width, int height);

// Describes the first pixel where two pictures differ, or their sizes.
std::string firstDifference(const QImage& expected, const QImage& actual);
