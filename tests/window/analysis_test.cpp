// "уровень", the grid edits, "ч/б" and level 2, driven through the window and
// compared with results worked out here from the rules themselves.
#include <QTest>
#include <algorithm>
#include <array>

#include "window_fixture.h"

namespace {

// The rules written out plainly, on QImages, to check the window against.
struct Model {
  QImage source;
  QImage work;
  int objectColour = 0;

  int intensity(int x, int y) const {
    return source.rect().contains(x, y) ? qRed(source.pixel(x, y)) : -1;
  }
  void binarize(int x1, int x2, int y1, int y2, int level) {
    const int background = objectColour == 255 ? 0 : 255;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        const int grey = intensity(x, y) >= level ? objectColour : background;
        if (work.rect().contains(x, y)) work.setPixel(x, y, qRgb(grey, grey, grey));
      }
    }
  }
};

struct Analysis {
  std::array<int, 81> counts{};
  int largest = 0;
  int limit = 0;
  std::array<bool, 81> weak{};
  QImage view;
};

// A whole analysis of region (1, 1)..(x2, y2).
Analysis analyse(Model& model, int x2, int y2, int level1, int level2, int perMille) {
  const int x1 = 1, y1 = 1;
  const int cw = (x2 - x1 + 1) / 9, ch = (y2 - y1 + 1) / 9;
  Analysis result;
  model.binarize(x1, x2, y1, y2, level1);
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) {
      int& count = result.counts[(r - 1) * 9 + c - 1];
      for (int y = y1 + (r - 1) * ch; y < y1 + r * ch; ++y)
        for (int x = x1 + (c - 1) * cw; x < x1 + c * cw; ++x)
          if (model.work.rect().contains(x, y) && qRed(model.work.pixel(x, y)) == model.objectColour) ++count;
      result.largest = std::max(result.largest, count);
    }
  }
  result.limit = result.largest - perMille * result.largest / 1000;
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) {
      const int k = (r - 1) * 9 + c - 1;
      result.weak[k] = result.counts[k] < result.limit;
      if (!result.weak[k]) continue;
      const int right = c == 9 ? x2 : x1 + c * cw - 1;
      const int bottom = r == 9 ? y2 : y1 + r * ch - 1;
      model.binarize(x1 + (c - 1) * cw, right, y1 + (r - 1) * ch, bottom, level2);
    }
  }
  result.view = model.work;
  for (int x = x1; x < x2; ++x) {
    for (int y : {y1, y2 - 1})
      if (result.view.rect().contains(x, y)) result.view.setPixel(x, y, qRgb(255, 0, 0));
  }
  for (int y = y1; y < y2; ++y) {
    for (int x : {x1, x2 - 1})
      if (result.view.rect().contains(x, y)) result.view.setPixel(x, y, qRgb(255, 0, 0));
  }
  return result;
}

}  // namespace

class AnalysisTest : public WindowTest {
 protected:
  static constexpr int width = 40, height = 31;  // cells of 4 x 3, remainder strips beyond

  void SetUp() override {
    WindowTest::SetUp();
    model.source = fixturePicture(width, height);
    model.work = model.source;
    open(writeBitmap(QStringLiteral("fixture.bmp"), model.source));
    ASSERT_TRUE(errors.empty());
  }
  const QImage& work() const { return form->Image2->Picture().Bitmap(); }
  const QImage& view() const { return form->Image3->Picture().Bitmap(); }
  // Runs "уровень" at level 1 typed into Edit3, and the same in the model.
  Analysis analyseAt(const QString& level1) {
    type(QStringLiteral("Edit3"), level1);
    click(QStringLiteral("Button3"));
    const int level = level1.trimmed().toInt();
    return analyse(model, width, height, level, level - level / 5, 300);
  }

  Model model;
};

TEST_F(AnalysisTest, LevelAnalysisGivesTheRulesPictureFramedViewAndGridTexts) {
  const Analysis expected = analyseAt(QStringLiteral("120"));
  ASSERT_TRUE(errors.empty());
  ASSERT_GT(std::count(expected.weak.begin(), expected.weak.end(), true), 0) << "fixture has weak cells";
  ASSERT_GT(std::count(expected.weak.begin(), expected.weak.end(), false), 0) << "fixture has strong cells";

  EXPECT_EQ(firstDifference(model.work, work()), "");
  EXPECT_EQ(firstDifference(expected.view, view()), "");
  EXPECT_EQ(firstDifference(model.source, form->Image1->Picture().Bitmap()), "") << "source stays";
  EXPECT_EQ(text("Edit13"), std::to_string(expected.largest));
  EXPECT_EQ(text("Edit16"), std::to_string(expected.limit));
  EXPECT_EQ(text("Edit15"), "96");
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) {
      EXPECT_EQ(gridField(r, c)->Text().toStdString(), expected.weak[(r - 1) * 9 + c - 1] ? "96" : "120")
          << "cell " << r << ", " << c;
    }
  }
  EXPECT_EQ(form->Button3->Tag, 1);
}

TEST_F(AnalysisTest, AnalysisWhileArmedIsNotDisturbedByItsOwnGridWrites) {
  analyseAt(QStringLiteral("120"));
  ASSERT_EQ(form->Button3->Tag, 1);
  model.work = model.source;
  const Analysis expected = analyseAt(QStringLiteral("70"));
  EXPECT_EQ(firstDifference(model.work, work()), "");
  EXPECT_EQ(firstDifference(expected.view, view()), "");
}

TEST_F(AnalysisTest, GridEditsChangeOnlyTextWhileDisarmed) {
  type(QStringLiteral("Edit30"), QStringLiteral("0"));
  type(QStringLiteral("Edit88"), QStringLiteral("255"));
  EXPECT_EQ(text("Edit30"), "0");
  EXPECT_EQ(text("Edit88"), "255");
  EXPECT_EQ(firstDifference(model.source, work()), "");
  EXPECT_TRUE(form->Image3->Picture().Empty()) << "view not refreshed";
  EXPECT_TRUE(errors.empty());
}

TEST_F(AnalysisTest, ArmedEditRebinarizesOnlyItsCellAndRefreshesTheView) {
  analyseAt(QStringLiteral("120"));
  struct Case {
    const char* field;
    int row, column;
  };
  for (const Case& c : {Case{"Edit30", 3, 5}, Case{"Edit25", 2, 9}, Case{"Edit88", 9, 9}, Case{"Edit4", 1, 1}}) {
    SCOPED_TRACE(c.field);
    const std::string before[] = {text("Edit13"), text("Edit16"), text("Edit15"), text("Edit1")};
    type(QString::fromLatin1(c.field), QStringLiteral("0"));
    // Cells of 4 x 3 from (1, 1); column 9 and row 9 are not extended.
    const int xs = 1 + (c.column - 1) * 4, ys = 1 + (c.row - 1) * 3;
    model.binarize(xs, xs + 3, ys, ys + 2, 0);
    EXPECT_EQ(firstDifference(model.work, work()), "");
    EXPECT_EQ(firstDifference(model.work, view()), "") << "view is a plain copy";
    const std::string after[] = {text("Edit13"), text("Edit16"), text("Edit15"), text("Edit1")};
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after)));
  }
  EXPECT_EQ(form->Button3->Tag, 1);
}

TEST_F(AnalysisTest, TypingALevelDigitByDigitRunsTheCellAtEachStep) {
  analyseAt(QStringLiteral("200"));
  platform::TEdit* edit = field(QStringLiteral("Edit30"));  // cell (3, 5): columns 17..20, rows 7..9
  edit->setFocus();
  edit->SelectAll();
  QTest::keyClick(edit->focusProxy(), Qt::Key_Delete);
  model.binarize(17, 20, 7, 9, 0);
  EXPECT_EQ(firstDifference(model.work, work()), "") << "an empty field reads as 0";
  for (const auto& [key, level] : {std::pair{'1', 1}, std::pair{'2', 12}, std::pair{'0', 120}}) {
    QTest::keyClick(edit->focusProxy(), key);
    model.binarize(17, 20, 7, 9, level);
    EXPECT_EQ(firstDifference(model.work, work()), "") << "after level " << level;
  }
  EXPECT_EQ(edit->Text(), QStringLiteral("120"));
}

TEST_F(AnalysisTest, ColourSwitchAppliesFromTheNextBinarizationOn) {
  analyseAt(QStringLiteral("120"));
  const QImage before = work();
  click(QStringLiteral("Button5"));
  EXPECT_EQ(form->Button5->Tag, 255);
  EXPECT_EQ(firstDifference(before, work()), "") << "the switch redraws nothing";
  type(QStringLiteral("Edit48"), QStringLiteral("120"));  // cell (5, 5)
  model.objectColour = 255;
  model.binarize(17, 20, 13, 15, 120);
  EXPECT_EQ(firstDifference(model.work, work()), "");
  click(QStringLiteral("Button5"));
  EXPECT_EQ(form->Button5->Tag, 0);
  EXPECT_EQ(control<platform::TButton>(QStringLiteral("Button5"))->text(), QStringLiteral("ч/б"));
}

TEST_F(AnalysisTest, LevelTwoFollowsLevelOneAsTheUserTypes) {
  platform::TEdit* levelOne = field(QStringLiteral("Edit3"));
  levelOne->setFocus();
  levelOne->SelectAll();
  for (const auto& [key, levelTwo] : {std::pair{'2', "2"}, std::pair{'5', "20"}, std::pair{'5', "204"}}) {
    QTest::keyClick(levelOne->focusProxy(), key);
    EXPECT_EQ(text("Edit15"), levelTwo) << "Edit3 " << levelOne->Text().toStdString();
  }
  for (const auto& [typed, levelTwo] : {std::pair{"100", "80"}, std::pair{"9", "8"}, std::pair{"6", "5"},
                                        std::pair{"4", "4"}, std::pair{"-3", "0"}, std::pair{"$FF", "204"}}) {
    type(QStringLiteral("Edit3"), QString::fromLatin1(typed));
    EXPECT_EQ(text("Edit15"), levelTwo) << "Edit3 " << typed;
  }
  type(QStringLiteral("Edit15"), QStringLiteral("77"));
  type(QStringLiteral("Edit3"), QStringLiteral("50"));
  EXPECT_EQ(text("Edit15"), "40") << "a hand-typed level 2 is replaced";
}

TEST_F(AnalysisTest, PanesShowTheNewPixelsAfterAnAnalysis) {
  QImage red(30, 30, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  open(writeBitmap(QStringLiteral("red.bmp"), red));
  auto centre = [](platform::TImage* image) {
    const QImage look = image->grab().toImage();
    return look.pixelColor(look.width() / 2, look.height() / 2);
  };
  EXPECT_EQ(centre(form->Image2), QColor(255, 0, 0));
  click(QStringLiteral("Button3"));  // level 0: every pixel gets the object colour
  EXPECT_EQ(centre(form->Image2), QColor(0, 0, 0));
  EXPECT_EQ(centre(form->Image1), QColor(255, 0, 0));
}
