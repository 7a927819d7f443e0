/*
 * Builds a fresh main window for each test and lets the test drive it through its widgets and menu
 * actions. Dialogs and the error box go to hooks that record each request in the fixture, and file
 * dialogs take their answers from a queue. An answer must therefore be queued before the action
 * that opens the dialog, as open(), cancelOpen() and save() do.
 */
#include "window_fixture.h"

#include <QFile>
#include <QTest>

#include "platform/application.h"

void WindowTest::SetUp() {
  ASSERT_TRUE(folder.isValid());
  platform::Application().SetErrorBoxPresenter(
      [this](const QString& caption, const QString& text) { errors.push_back({caption, text}); });
  platform::setScriptedFileDialog([this](const platform::FileDialogRequest& request) -> std::optional<QString> {
    dialogRequests.push_back(request);
    if (dialogAnswers.empty()) {
      // The failure is non-fatal, and the empty answer counts as a cancel, so the test goes on
      // instead of waiting for a person.
      ADD_FAILURE() << "a dialog opened without a scripted answer";
      return std::nullopt;
    }
    std::optional<QString> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  });
  platform::setScriptedReplaceAnswer([this](const QString& fileName) {
    // replaceAnswer is read when the question comes, so a test may change it at any time before
    // that.
    replaceQuestions.push_back(fileName);
    return replaceAnswer;
  });
  form = std::make_unique<TForm1>();
  applyStartupSizes(*form);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 30000));
}

void WindowTest::TearDown() {
  // The window goes while the hooks still work. They capture this fixture, so they must be cleared
  // before it is destroyed.
  form.reset();
  platform::setScriptedFileDialog(nullptr);
  platform::setScriptedReplaceAnswer(nullptr);
  platform::Application().SetErrorBoxPresenter(nullptr);
}

platform::TEdit* WindowTest::gridField(int row, int column) const {
  // Row 1 is Edit4 to Edit12 and row 2 starts at 9 * 2 - 2 + 1 = Edit17, because Edit13 to Edit16
  // lie outside the grid.
  const int number = row == 1 ? 3 + column : 9 * row - 2 + column;
  return field(QStringLiteral("Edit%1").arg(number));
}

void WindowTest::click(const QString& buttonName) {
  QTest::mouseClick(control<platform::TButton>(buttonName), Qt::LeftButton);
}

void WindowTest::chooseMenu(const QString& itemName) { control<QAction>(itemName)->trigger(); }

void WindowTest::type(const QString& fieldName, const QString& text) {
  platform::TEdit* edit = field(fieldName);
  edit->setFocus();
  edit->SelectAll();
  if (text.isEmpty()) {
    // Typing an empty string would send no key at all, so Delete removes the selected text.
    QTest::keyClick(edit->focusProxy(), Qt::Key_Delete);
  } else {
    QTest::keyClicks(edit->focusProxy(), text);
  }
}

void WindowTest::open(const QString& path) {
  dialogAnswers.push_back(path);
  chooseMenu(QStringLiteral("N1"));
}

void WindowTest::cancelOpen() {
  dialogAnswers.push_back(std::nullopt);
  chooseMenu(QStringLiteral("N1"));
}

void WindowTest::save(const QString& path) {
  dialogAnswers.push_back(path);
  chooseMenu(QStringLiteral("N2"));
}

QString WindowTest::writeBitmap(const QString& name, const QImage& picture) const {
  const QString file = path(name);
  EXPECT_TRUE(picture.save(file, "BMP")) << file.toStdString();
  return file;
}

QString WindowTest::writeBytes(const QString& name, const QByteArray& bytes) const {
  const QString file = path(name);
  QFile out(file);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
  out.write(bytes);
  return file;
}

QString WindowTest::writeIcon(const QString& name) const {
  QImage icon(16, 16, QImage::Format_ARGB32);
  icon.fill(QColor(200, 40, 40));
  const QString file = path(name);
  EXPECT_TRUE(icon.save(file, "ICO")) << file.toStdString();
  return file;
}

QImage fixturePicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At x = 5, y = 4 red is 37 + 61 + 20 = 118, green 137 and blue 39.
      const int red = ((x / 4) * 37 + (y / 3) * 61 + (x * y) % 23) % 256;
      picture.setPixel(x, y, qRgb(red, 255 - red, (x * 7 + y) % 256));
    }
  }
  return picture;
}

std::string firstDifference(const QImage& expected, const QImage& actual) {
  // Equal sizes keep every actual.pixel() call below in range.
  if (expected.size() != actual.size()) {
    return "size " + std::to_string(actual.width()) + " x " + std::to_string(actual.height()) + ", expected " +
           std::to_string(expected.width()) + " x " + std::to_string(expected.height());
  }
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      // The mask drops alpha, so only the colour is compared.
      const QRgb want = expected.pixel(x, y) & 0xFFFFFFu;
      const QRgb got = actual.pixel(x, y) & 0xFFFFFFu;
      if (want != got) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + QString::number(got, 16).toStdString() +
               ", expected " + QString::number(want, 16).toStdString();
      }
    }
  }
  // An empty string means the pictures match.
  return {};
}
