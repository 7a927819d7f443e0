// The levels menu: "авто" presses "уровень" and types each cell's suggested
// level into its grid field, as a person would.
#include <QMenuBar>
#include <QTest>
#include <map>

#include "window_fixture.h"

namespace {

constexpr int width = 97, height = 91;  // cells of 10 x 10, remainder strips of 7 and 1

// Ink 40 on paper 200 in cells (1, 1), (1, 5), (1, 9), (5, 1), ... (9, 9),
// one column in five (a fifth of the cell's pixels); the other cells are
// plain paper.
bool textCell(int r, int c) { return r % 4 == 1 && c % 4 == 1; }
bool inked(int x, int y) {
  const int r = (y - 1) / 10 + 1, c = (x - 1) / 10 + 1;
  return x >= 1 && y >= 1 && textCell(r, c) && x % 5 == 0;
}
// Every level from 41 to 200 splits ink from paper, the middle one (120) is
// taken; paper alone keeps its darkest intensity (200), or takes 120 where a
// neighbour, diagonal ones too, holds text.
QString level(int r, int c) {
  for (int nr = r - 1; nr <= r + 1; ++nr) {
    for (int nc = c - 1; nc <= c + 1; ++nc) {
      if (textCell(nr, nc)) return QStringLiteral("120");
    }
  }
  return QStringLiteral("200");
}
QImage page() {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, inked(x, y) ? qRgb(40, 90, 10) : qRgb(200, 20, 250));
  }
  return picture;
}

}  // namespace

class LevelsMenuTest : public WindowTest {
 protected:
  std::map<QString, QString> texts() const {
    std::map<QString, QString> now;
    for (const platform::TEdit* edit : form->findChildren<platform::TEdit*>()) now[edit->objectName()] = edit->Text();
    return now;
  }
};

TEST_F(LevelsMenuTest, ComesAfterTheFileMenuWithItsOneItem) {
  const QList<QAction*> menus = form->MainMenu1->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), QStringLiteral("file"));
  EXPECT_EQ(menus[1]->text(), QStringLiteral("уровни"));
  ASSERT_NE(menus[1]->menu(), nullptr);
  const QList<QAction*> items = menus[1]->menu()->actions();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->objectName(), QStringLiteral("N6"));
  EXPECT_EQ(items[0]->text(), QStringLiteral("авто"));
}

TEST_F(LevelsMenuTest, AutoIsTheAnalysisAndEachCellsLevelTypedIntoItsField) {
  const QString picture = writeBitmap(QStringLiteral("page.bmp"), page());
  open(picture);
  type(QStringLiteral("Edit3"), QStringLiteral("150"));
  chooseMenu(QStringLiteral("N6"));
  ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();

  EXPECT_EQ(form->Button3->Tag, 1) << "armed, so that a cell can be retuned by hand";
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) {
      EXPECT_EQ(gridField(r, c)->Text(), level(r, c)) << "cell (" << r << ", " << c << ")";
    }
  }
  const QImage work = form->Image2->Picture().Bitmap();
  // Paper reaches every level given: object colour (black); ink falls below 120.
  EXPECT_EQ(work.pixel(15, 15), qRgb(0, 0, 0)) << "cell (2, 2), paper only";
  EXPECT_EQ(work.pixel(25, 25), qRgb(0, 0, 0)) << "cell (3, 3), paper only, at its own 200";
  EXPECT_EQ(work.pixel(45, 45), qRgb(255, 255, 255)) << "ink in cell (5, 5)";
  EXPECT_EQ(work.pixel(46, 45), qRgb(0, 0, 0)) << "paper in cell (5, 5)";

  // The same by hand in a fresh window: the same fields and pictures.
  const std::map<QString, QString> automatic = texts();
  const QImage automaticView = form->Image3->Picture().Rendering();
  form = std::make_unique<TForm1>();
  applyStartupSizes(*form);
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  open(picture);
  type(QStringLiteral("Edit3"), QStringLiteral("150"));
  click(QStringLiteral("Button3"));
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) type(gridField(r, c)->objectName(), level(r, c));
  }
  ASSERT_TRUE(errors.empty());
  EXPECT_EQ(texts(), automatic);
  EXPECT_EQ(firstDifference(form->Image2->Picture().Bitmap(), work), "");
  EXPECT_EQ(firstDifference(form->Image3->Picture().Rendering(), automaticView), "") << "the view: a plain copy";
}

TEST_F(LevelsMenuTest, AnIconStopsAtTheAnalysisWithItsError) {
  open(writeIcon(QStringLiteral("sign.ico")));
  const std::map<QString, QString> before = texts();
  chooseMenu(QStringLiteral("N6"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("Can only modify an image if it contains a bitmap."));
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(form->Button3->Tag, 0);
}
