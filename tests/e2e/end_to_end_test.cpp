// One run of the real program on a virtual X server, as a person works with
// it: open a picture through the open dialog, type level 1, press "уровень",
// retype one grid field, press "просмотр", save through the save dialog. The
// saved file must hold what the rules give for that picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tests/e2e/desktop.h"
#include "tests/e2e/expected_result.h"
#include "tests/e2e/test_pictures.h"

namespace {

using namespace e2e;

using namespace e2e::layout;

constexpr int level1 = 120;
constexpr int perMille = 300;
constexpr int retunedRow = 9, retunedColumn = 3, retunedLevel = 60;


// Pixels where two pictures of the same size differ, the first few named.
QString differences(const QImage& actual, const QImage& expected, QPoint offset = {}) {
  int count = 0;
  QString named;
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      const QRgb got = actual.pixel(x, y) & 0xFFFFFF, want = expected.pixel(x, y) & 0xFFFFFF;
      if (got == want) continue;
      if (++count <= 5)
        named += QStringLiteral(" (%1, %2): %3 instead of %4;")
                     .arg(x + offset.x())
                     .arg(y + offset.y())
                     .arg(got, 6, 16, QLatin1Char('0'))
                     .arg(want, 6, 16, QLatin1Char('0'));
    }
  }
  return count == 0 ? QString() : QStringLiteral("%1 pixels differ:%2").arg(count).arg(named);
}

class EndToEnd : public ::testing::Test {
 protected:
  // What the screen showed, and what the program said, when a step failed.
  void TearDown() override {
    if (!HasFailure()) return;
    std::printf("program output:\n%s\n", qPrintable(desktop.programLog()));
    try {
      const QString file = QDir::current().absoluteFilePath(QStringLiteral("e2e_failure.png"));
      if (desktop.grab(QStringLiteral("0")).save(file, "PNG")) std::printf("screen at the failure: %s\n", qPrintable(file));
    } catch (const std::runtime_error& error) {
      std::printf("no picture of the screen: %s\n", error.what());
    }
  }
  Desktop desktop{QStringLiteral(GRAB_WINDOW_PATH)};
};

TEST_F(EndToEnd, OpenAnalyseRetuneViewAndSaveGiveTheRulesResult) {
  const QImage source = rampPicture();
  AnalysisResult analysis = analyse(source, level1, perMille);
  QImage expected = analysis.picture;
  retuneCell(source, expected, retunedRow, retunedColumn, retunedLevel);

  // The picture must make every step count: weak cells and strong ones, the
  // retuned cell among the weak ones, and each pass changing pixels.
  int weakCells = 0;
  for (const auto& row : analysis.weak) weakCells += static_cast<int>(std::count(std::begin(row), std::end(row), true));
  ASSERT_GT(weakCells, 0);
  ASSERT_LT(weakCells, 81);
  ASSERT_TRUE(analysis.weak[retunedRow - 1][retunedColumn - 1]);
  ASSERT_FALSE(differences(expected, analysis.picture).isEmpty()) << "the retuned level changes nothing";
  AnalysisResult firstPassOnly = analyse(source, level1, 1000);  // per-mille 1000: no weak cell
  ASSERT_FALSE(differences(analysis.picture, firstPassOnly.picture).isEmpty()) << "level 2 changes nothing";

  const QString sourcePath = desktop.scratchPath(QStringLiteral("ramp.bmp"));
  ASSERT_TRUE(source.convertToFormat(QImage::Format_RGB888).save(sourcePath, "BMP"));
  const QString savedStem = desktop.scratchPath(QStringLiteral("result"));

  try {
    desktop.start();
    desktop.startProgram(QStringLiteral(MORVASK55_PATH));
    const WindowPlaces places = findWindowPlaces(desktop);
    std::printf("Form1 at %d,%d, %d x %d; menu bar %d high; layout origin %d,%d\n", places.frame.x(),
                places.frame.y(), places.frame.width(), places.frame.height(), places.menuBarHeight,
                places.layoutOrigin.x(), places.layoutOrigin.y());

    QImage before = desktop.grab(places.window);
    chooseFileMenuItem(desktop, places, 1);  // "открыть"
    answerFileDialog(desktop, QStringLiteral("Open"), sourcePath);
    // Edit1 first: the drop-down may leave its pixels over Image1 for a moment.
    waitForChange(desktop, places, before, places.inWindow(edit1), QStringLiteral("the width in Edit1"));
    waitForChange(desktop, places, before, places.inWindow(image1InView), QStringLiteral("the picture in Image1"));

    before = desktop.grab(places.window);
    retypeField(desktop, places, edit3, QString::number(level1));
    waitForChange(desktop, places, before, places.inWindow(edit15), QStringLiteral("level 2 to follow level 1"));

    before = desktop.grab(places.window);
    desktop.click(places.middle(button3));
    waitForChange(desktop, places, before, places.inWindow(image2InView),
                  QStringLiteral("the binarized picture in Image2"));

    before = desktop.grab(places.window);
    retypeField(desktop, places, edit82, QString::number(retunedLevel));
    waitForChange(desktop, places, before, places.inWindow(edit82), QStringLiteral("the new text of Edit82"));

    // The view shows the work picture pixel for pixel from the view place;
    // the rows above the client area's top edge are out of sight.
    desktop.click(places.middle(button2));
    const int firstRowInView = -viewPlace.y();
    const QImage expectedInView =
        expected.copy(0, firstRowInView, expected.width(), expected.height() - firstRowInView);
    const QRect viewInWindow =
        places.inWindow(viewPlace.x(), 0, expectedInView.width(), expectedInView.height());
    QImage shown;
    try {
      waitUntil(
          [&] {
            shown = desktop.grab(places.window).copy(viewInWindow);
            return differences(shown, expectedInView).isEmpty();
          },
          90s, QStringLiteral("the work picture at actual size in the view"));
    } catch (const std::runtime_error&) {
      // The saved file is still worth checking.
      ADD_FAILURE() << "view: " << qPrintable(differences(shown, expectedInView, QPoint(0, firstRowInView)));
    }

    chooseFileMenuItem(desktop, places, 2);  // "записать"
    answerFileDialog(desktop, QStringLiteral("Save As"), savedStem);
    const QString savedPath = savedStem + QStringLiteral(".bmp");
    QImage saved;
    waitUntil(
        [&] {
          saved = QFile::exists(savedPath) ? QImage(savedPath) : QImage();
          return !saved.isNull();
        },
        90s, QStringLiteral("the saved file %1").arg(savedPath));

    ASSERT_EQ(saved.size(), source.size());
    EXPECT_EQ(differences(saved, expected), QString());
    EXPECT_TRUE(desktop.programRuns()) << "the program ended during the run";
    // No error box or dialog is left open.
    EXPECT_EQ(desktop.visibleProgramWindows(), QStringList{places.window});
  } catch (const std::runtime_error& error) {
    FAIL() << error.what();
  }
}

}  // namespace
