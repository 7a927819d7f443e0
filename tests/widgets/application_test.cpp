/*
 * Checks how the application turns exceptions into error boxes. The first tests cover the pure
 * text rules for message and title. The Dispatch tests throw from handlers and read what
 * ErrorBoxRecorder collected, and the last test lets a real QMessageBox open and inspects it while
 * it is modal.
 */
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

#include "error_box_recorder.h"
#include "modal_helper.h"
#include "platform/application.h"
#include "platform/exceptions.h"
#include "qt_print.h"

namespace {

using platform::Application;
using platform::TApplication;

// An input and its expected result, both in UTF-8; the title test puts a file name in `message`.
struct TextCase {
  const char* message;
  const char* shown;
};

// The rule compares the last character with '.', code 0x2E. ')' is 0x29 and ',' 0x2C, so they get
// no point; '/' is 0x2F and '7' 0x37, so they do. An empty message has no last character and stays
// empty.
TEST(ErrorBoxText, AppendsAPointOnlyAfterACharacterAboveThePoint) {
  const TextCase cases[] = {
      {"Stream read error", "Stream read error."},
      {"Unknown picture file extension (.JPG)", "Unknown picture file extension (.JPG)"},
      {"abc)", "abc)"},
      {"x ", "x "},
      {"ends.", "ends."},
      {"quoted \"", "quoted \""},
      {"digit 7", "digit 7."},
      {"slash/", "slash/."},  // '/' is the character right after '.'
      {"comma,", "comma,"},   // ',' is below '.'
      {"Можно", "Можно."},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(TApplication::ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
        << "message: \"" << c.message << "\"";
  }
}

// The first character keeps its case, so "mORVASK" gives "morvask" and not "Morvask". The cut is
// at the first point, which leaves nothing of ".hidden".
TEST(ApplicationTitle, IsTheFileNameUpToItsFirstPointWithTheRestInLowerCase) {
  const TextCase cases[] = {
      {"morvask55", "morvask55"},
      {"MORVASK55.EXE", "Morvask55"},
      {"Morvask55.tar.gz", "Morvask55"},
      {"mORVASK", "morvask"},
      {"x", "x"},
      {".hidden", ""},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(TApplication::TitleFromFileName(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
        << "file name: \"" << c.message << "\"";
  }
}

TEST(ApplicationTitle, ComesFromTheRunningProgramsFileName) {
  // Depends on the name of the test executable; renaming it also breaks the captions expected
  // below.
  EXPECT_EQ(Application().Title(), QStringLiteral("widgets_tests"));
}

TEST(Dispatch, ShowsAnErrorLeavingAHandlerAndGoesOn) {
  ErrorBoxRecorder recorder;
  Application().Dispatch([] { throw platform::EReadError("Stream read error"); });
  int laterRuns = 0;
  // A second run shows that the caught error has not stopped later handlers.
  Application().Dispatch([&] { ++laterRuns; });

  // Fatal on a wrong count, since the next lines index the first box.
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].caption, QStringLiteral("widgets_tests"));
  EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Stream read error."));
  EXPECT_EQ(laterRuns, 1);
}

TEST(Dispatch, ShowsNothingForAHandlerThatSucceeds) {
  ErrorBoxRecorder recorder;
  Application().Dispatch([] {});
  EXPECT_TRUE(recorder.boxes.empty());
}

TEST(Dispatch, CatchesAnErrorThatIsNoStandardException) {
  ErrorBoxRecorder recorder;
  EXPECT_NO_THROW(Application().Dispatch([] { throw 42; }));
  ASSERT_EQ(recorder.boxes.size(), 1u);
  // An int carries no message, so the test asks only that some text is shown.
  EXPECT_FALSE(recorder.boxes[0].text.isEmpty());
}

TEST(Dispatch, ShowsACyrillicMessageWithItsPoint) {
  ErrorBoxRecorder recorder;
  // The message bytes are UTF-8 and must be decoded before the last character is compared with the
  // point.
  Application().Dispatch([] { throw std::runtime_error("Можно"); });
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Можно."));
}

TEST(ErrorBox, IsAModalStopBoxWithOneOkButtonCaptionedWithTheTitle) {
  struct Seen {
    bool found = false;
    bool modal = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool okButton = false;
    QString caption;
    QString text;
  } seen;
  // Has to be set up before ShowException, which does not return until the box is closed. The
  // findings are copied into `seen`, as the box is not to be used afterwards.
  whenModalAppears([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // Another kind of modal window leaves `found` false, which fails the test below.
    if (box == nullptr) return;
    seen.found = true;
    seen.modal = box->isModal();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    seen.okButton = box->button(QMessageBox::Ok) != nullptr;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    // Comes last because it closes the box and lets ShowException return.
    box->button(QMessageBox::Ok)->click();
  });
  Application().ShowException(platform::EInvalidGraphic("Bitmap image is not valid"));

  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.modal);
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, 1);
  EXPECT_TRUE(seen.okButton);
  EXPECT_EQ(seen.caption, QStringLiteral("widgets_tests"));
  EXPECT_EQ(seen.text, QStringLiteral("Bitmap image is not valid."));
}

}  // namespace
