#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "error_box_recorder.h"
#include "platform/stdctrls.h"
#include "qt_print.h"

namespace {

using platform::TEdit;

// An edit field that records the text its OnChange sees at every run.
class EditField : public testing::Test {
 protected:
  void SetUp() override {
    edit.SetText(QStringLiteral("0"));  // a stored text: runs nothing, nothing is bound yet
    edit.OnChange = [this] { seen.push_back(edit.Text()); };
    edit.show();
    edit.setFocus();
  }
  // Keys go to the editing widget inside, as the focus sends them.
  QWidget* keyboard() { return edit.focusProxy(); }
  TEdit edit;
  QStringList seen;
};

TEST_F(EditField, TypingRunsOnChangeOncePerKeystroke) {
  edit.SelectAll();
  QTest::keyClicks(keyboard(), QStringLiteral("12a"));
  EXPECT_EQ(seen, (QStringList{"1", "12", "12a"}));

  QTest::keyClick(keyboard(), Qt::Key_Backspace);
  EXPECT_EQ(seen.back(), QStringLiteral("12"));
  EXPECT_EQ(seen.size(), 4);
}

TEST_F(EditField, AKeyThatChangesNothingRunsNothing) {
  QTest::keyClick(keyboard(), Qt::Key_Home);
  QTest::keyClick(keyboard(), Qt::Key_Backspace);  // nothing before the cursor
  QTest::keyClick(keyboard(), Qt::Key_Left);
  EXPECT_TRUE(seen.isEmpty());
}

// Typing or pasting over a selection with the same characters leaves the
// text as it was: no change.
TEST_F(EditField, AnEditThatEndsWithTheSameTextRunsNothing) {
  edit.SelectAll();
  QTest::keyClick(keyboard(), Qt::Key_0);
  QApplication::clipboard()->setText(QStringLiteral("0"));
  edit.SelectAll();
  QTest::keyClick(keyboard(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(seen.isEmpty());
  QTest::keyClick(keyboard(), Qt::Key_1);
  EXPECT_EQ(seen, (QStringList{"01"}));
}

TEST_F(EditField, PastingRunsOnChange) {
  QApplication::clipboard()->setText(QStringLiteral("77"));
  edit.SelectAll();
  QTest::keyClick(keyboard(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(seen, (QStringList{"77"}));
}

// Qt's line edit cuts at 32767 characters unless told otherwise.
TEST_F(EditField, LongTextsAreKeptWhole) {
  const QString setText(100000, QLatin1Char('7'));
  edit.SetText(setText);
  EXPECT_EQ(edit.Text(), setText);
  const QString pasted = QString(40000, QLatin1Char(' ')) + QStringLiteral("12");
  QApplication::clipboard()->setText(pasted);
  edit.SelectAll();
  QTest::keyClick(keyboard(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit.Text(), pasted);
}

TEST_F(EditField, SettingTheTextItHoldsRunsNothing) {
  edit.SetText(QStringLiteral("0"));
  EXPECT_TRUE(seen.isEmpty());
}

TEST_F(EditField, SettingANewTextRunsOnChangeInsideTheCall) {
  edit.SetText(QStringLiteral("5"));
  // Seen before SetText returned, with the new text already in place.
  EXPECT_EQ(seen, (QStringList{"5"}));
  edit.SetText(QStringLiteral(""));
  EXPECT_EQ(seen, (QStringList{"5", ""}));
}

TEST_F(EditField, AnErrorOfOnChangeGoesOnToTheCodeThatSetTheText) {
  ErrorBoxRecorder recorder;
  edit.OnChange = [] { throw std::runtime_error("Stream read error"); };
  EXPECT_THROW(edit.SetText(QStringLiteral("9")), std::runtime_error);
  EXPECT_EQ(edit.Text(), QStringLiteral("9"));
  EXPECT_TRUE(recorder.boxes.empty());
}

TEST_F(EditField, AnErrorOfATypedChangeGoesToTheErrorBox) {
  ErrorBoxRecorder recorder;
  edit.OnChange = [] { throw std::runtime_error("Stream read error"); };
  QTest::keyClicks(keyboard(), QStringLiteral("1"));
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Stream read error."));
}

TEST(EditChain, AHandlerSettingAnotherFieldRunsThatFieldsHandlerAtOnce) {
  TEdit level1;
  TEdit level2;
  QStringList order;
  level2.OnChange = [&] { order << QStringLiteral("level2 ") + level2.Text(); };
  level1.OnChange = [&] {
    order << QStringLiteral("level1 before");
    level2.SetText(level1.Text() + QLatin1Char('0'));
    order << QStringLiteral("level1 after");
  };
  level1.show();
  QTest::keyClicks(level1.focusProxy(), QStringLiteral("4"));
  EXPECT_EQ(order, (QStringList{"level1 before", "level2 40", "level1 after"}));
}

}  // namespace
