// "уровень", the grid edits, "ч/б" and level 2, driven through the window's
// controls and compared, change by change, with the rules oracle working on
// the same fields and pictures.
#include <QApplication>
#include <QTest>
#include <utility>

#include "tests/oracle/qimage_pictures.h"
#include "tests/oracle/rules.h"
#include "window_fixture.h"

namespace {

oracle::Picture oraclePicture(const platform::TImage& pane) {
  const platform::TPicture& picture = pane.Picture();
  switch (picture.Kind()) {
    case platform::GraphicKind::None: return {};
    case platform::GraphicKind::Bitmap: return oracle::pictureOf(picture.Bitmap());
    case platform::GraphicKind::Icon:
    case platform::GraphicKind::Metafile: break;
  }
  return oracle::Picture::notBitmap();
}

oracle::PaneSize paneSize(const platform::TImage& pane) { return {pane.width(), pane.height()}; }

// The fields the oracle reads and writes, by the window's names.
const std::pair<const char*, std::string oracle::Form::*> namedFields[] = {
    {"Edit89", &oracle::Form::x1},       {"Edit90", &oracle::Form::y1},           {"Edit1", &oracle::Form::x2},
    {"Edit2", &oracle::Form::y2},        {"Edit3", &oracle::Form::level1},        {"Edit15", &oracle::Form::level2},
    {"Edit14", &oracle::Form::perMille}, {"Edit13", &oracle::Form::largestCount}, {"Edit16", &oracle::Form::limit}};

}  // namespace

class AnalysisTest : public WindowTest {
 protected:
  static constexpr int width = 40, height = 31;  // cells of 4 x 3, remainder strips beyond

  void SetUp() override {
    WindowTest::SetUp();
    open(writeBitmap(QStringLiteral("fixture.bmp"), fixturePicture(width, height)));
    ASSERT_TRUE(errors.empty());
    expected = state();
  }

  // Everything of the window that the rules read or write.
  oracle::Form state() const {
    oracle::Form now;
    for (const auto& [name, text] : namedFields) now.*text = this->text(QString::fromLatin1(name));
    for (int r = 1; r <= 9; ++r) {
      for (int c = 1; c <= 9; ++c) now.grid[r - 1][c - 1] = gridField(r, c)->Text().toStdString();
    }
    now.armedFlag = form->Button3->Tag;
    now.objectColour = form->Button5->Tag;
    const TForm1& window = *form;
    now.source = oraclePicture(*window.Image1);
    now.work = oraclePicture(*window.Image2);
    now.view = oraclePicture(*window.Image3);
    now.sourcePane = paneSize(*window.Image1);
    now.workPane = paneSize(*window.Image2);
    now.viewPane = paneSize(*window.Image3);
    return now;
  }
  // After a difference the test goes on from what the window shows, so that
  // one fault is reported once.
  void expectWindowAsWorkedOut(const std::string& after) {
    const oracle::Form now = state();
    EXPECT_EQ(oracle::firstDifference(expected, now), "") << "after " << after;
    expected = now;
  }

  // One change of a field's text, worked out on `expected` as the window's
  // change handler does it: nothing when the text stays.
  void changeField(const QString& name, const std::string& text) {
    for (int r = 1; r <= 9; ++r) {
      for (int c = 1; c <= 9; ++c) {
        if (gridField(r, c)->objectName() != name) continue;
        std::string& held = expected.grid[r - 1][c - 1];
        if (held == text) return;
        held = text;
        oracle::editCell(expected, r, c);
        return;
      }
    }
    for (const auto& [fieldName, field] : namedFields) {
      if (name != QLatin1String(fieldName)) continue;
      if (expected.*field == text) return;
      expected.*field = text;
      if (field == &oracle::Form::level1) oracle::followLevel1(expected);
      return;
    }
    ADD_FAILURE() << "no rule for field " << name.toStdString();
  }
  // Types over the field's text, one change per key, and works each out.
  void typeAndWorkOut(const QString& name, const std::string& text) {
    type(name, QString::fromStdString(text));
    if (text.empty()) changeField(name, text);
    for (std::size_t keys = 1; keys <= text.size(); ++keys) changeField(name, text.substr(0, keys));
    expectWindowAsWorkedOut("typing \"" + text + "\" into " + name.toStdString());
  }
  // A key pressed in the field that has the focus, ending with `text`.
  void pressAndWorkOut(char key, const QString& name, const std::string& text) {
    QTest::keyClick(QApplication::focusWidget(), key);
    changeField(name, text);
    expectWindowAsWorkedOut(std::string("key ") + key + " in " + name.toStdString());
  }
  oracle::AnalysisValues analyse() {
    click(QStringLiteral("Button3"));
    const oracle::AnalysisValues values = oracle::analyseLevels(expected);
    expectWindowAsWorkedOut("\"уровень\"");
    return values;
  }

  oracle::Form expected;
};

struct RegionCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> typed;  // field, text, in this order
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.name; }

class AnalysisOfRegions : public AnalysisTest, public ::testing::WithParamInterface<RegionCase> {};

// Each field the analysis reads is bound to its role: a region, level or
// per-mille typed into it changes the result as the rules say.
TEST_P(AnalysisOfRegions, GivesThePictureFrameAndGridTextsOfTheRules) {
  for (const auto& [name, text] : GetParam().typed) typeAndWorkOut(QString::fromLatin1(name), text);
  analyse();
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, AnalysisOfRegions,
    ::testing::Values(RegionCase{"RegionFromOpening", {{"Edit3", "120"}}},
                      RegionCase{
                          "InnerRegion",
                          {{"Edit89", "5"}, {"Edit90", "4"}, {"Edit1", "33"}, {"Edit2", "28"}, {"Edit3", "100"}}},
                      RegionCase{"CornersBelowOne", {{"Edit89", "-5"}, {"Edit90", "0"}, {"Edit3", " 120"}}},
                      RegionCase{"PastThePicture", {{"Edit1", "80"}, {"Edit2", "$3C"}, {"Edit3", "90"}}},
                      RegionCase{"NarrowRegion", {{"Edit1", "8"}, {"Edit3", "100"}}},
                      RegionCase{"PerMilleAndHandTypedLevel2", {{"Edit3", "110"}, {"Edit14", "150"}, {"Edit15", "40"}}},
                      RegionCase{"PerMille0", {{"Edit3", "130"}, {"Edit14", "0"}}}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

TEST_F(AnalysisTest, TheFixtureHasWeakAndStrongCells) {
  typeAndWorkOut(QStringLiteral("Edit3"), "120");
  const oracle::AnalysisValues values = analyse();
  int weak = 0;
  for (const auto& row : values.weak) weak += static_cast<int>(std::count(row.begin(), row.end(), true));
  EXPECT_GT(weak, 0);
  EXPECT_LT(weak, 81);
  EXPECT_EQ(expected.armedFlag, 1);
}

TEST_F(AnalysisTest, AnalysisWhileArmedIsNotDisturbedByItsOwnGridWrites) {
  typeAndWorkOut(QStringLiteral("Edit3"), "120");
  analyse();
  ASSERT_EQ(form->Button3->Tag, 1);
  typeAndWorkOut(QStringLiteral("Edit3"), "70");
  analyse();
}

TEST_F(AnalysisTest, GridEditsChangeOnlyTextWhileDisarmed) {
  ASSERT_EQ(expected.view.kind(), oracle::Picture::Kind::Empty);
  typeAndWorkOut(QStringLiteral("Edit30"), "0");
  typeAndWorkOut(QStringLiteral("Edit88"), "255");
  EXPECT_EQ(expected.view.kind(), oracle::Picture::Kind::Empty) << "view not refreshed";
  EXPECT_TRUE(errors.empty());
}

// Every one of the 81 fields edits its own cell and no other.
TEST_F(AnalysisTest, EachArmedGridFieldRebinarizesItsOwnCell) {
  typeAndWorkOut(QStringLiteral("Edit3"), "120");
  analyse();
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 9; ++c) typeAndWorkOut(gridField(r, c)->objectName(), "0");
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(AnalysisTest, TypingALevelDigitByDigitRunsTheCellAtEachStep) {
  typeAndWorkOut(QStringLiteral("Edit3"), "200");
  analyse();
  const QString cell = QStringLiteral("Edit30");
  typeAndWorkOut(cell, "");  // an empty field reads as 0
  pressAndWorkOut('1', cell, "1");
  pressAndWorkOut('2', cell, "12");
  pressAndWorkOut('0', cell, "120");
  EXPECT_EQ(text(cell), "120");
}

TEST_F(AnalysisTest, ColourSwitchAppliesFromTheNextBinarizationOn) {
  typeAndWorkOut(QStringLiteral("Edit3"), "120");
  analyse();
  click(QStringLiteral("Button5"));
  oracle::switchObjectColour(expected);
  expectWindowAsWorkedOut("\"ч/б\", which redraws nothing");
  typeAndWorkOut(QStringLiteral("Edit48"), "120");
  click(QStringLiteral("Button5"));
  oracle::switchObjectColour(expected);
  expectWindowAsWorkedOut("\"ч/б\" twice");
  EXPECT_EQ(control<platform::TButton>(QStringLiteral("Button5"))->text(), QStringLiteral("ч/б"));
}

TEST_F(AnalysisTest, LevelTwoFollowsLevelOneAsTheUserTypes) {
  type(QStringLiteral("Edit3"), QString());
  changeField(QStringLiteral("Edit3"), "");
  pressAndWorkOut('2', QStringLiteral("Edit3"), "2");
  pressAndWorkOut('5', QStringLiteral("Edit3"), "25");
  pressAndWorkOut('5', QStringLiteral("Edit3"), "255");
  for (const char* typed : {"100", "9", "6", "4", "-3", "$FF"}) typeAndWorkOut(QStringLiteral("Edit3"), typed);
  typeAndWorkOut(QStringLiteral("Edit15"), "77");
  typeAndWorkOut(QStringLiteral("Edit3"), "50");  // a hand-typed level 2 is replaced
}

TEST_F(AnalysisTest, AnalysisOfAnIconStopsWithTheErrorAndKeepsWhatItChanged) {
  open(writeIcon(QStringLiteral("icon.ico")));
  ASSERT_TRUE(errors.empty());
  expected = state();
  typeAndWorkOut(QStringLiteral("Edit89"), "0");
  click(QStringLiteral("Button3"));
  EXPECT_THROW(oracle::analyseLevels(expected), oracle::NotBitmap);
  expectWindowAsWorkedOut("\"уровень\" on an icon");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("%1.").arg(QLatin1String(oracle::notBitmapMessage)));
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
