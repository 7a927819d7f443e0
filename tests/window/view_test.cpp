// "просмотр" and "сдвиг": the work picture at actual size in Image3, where it
// stands, what it holds and how far the window scrolls while it is shown.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "window_fixture.h"

// Follows Image3 through Button2, which shows or hides it and copies the work picture, and
// Button6, which moves it. Places are compared in the visible area, because that is what the
// position fields count from.
class ViewTest : public WindowTest {
 protected:
  platform::TImage* viewPane() const { return pane(QStringLiteral("Image3")); }
  // Returns the pane's current bitmap by reference. A test that needs to keep a state copies it
  // into a QImage of its own before going on.
  const QImage& work() const { return form->Image2->Picture().Bitmap(); }
  const QImage& view() const { return form->Image3->Picture().Bitmap(); }
  // The pane's place in the visible part of the client area.
  QPoint placeInView() const {
    // pos() counts from the content's corner. At a scroll position of 161, a pane at y 15 in the
    // content stands at -146 in view.
    return viewPane()->pos() - QPoint(form->HorzScrollPosition(), form->VertScrollPosition());
  }
  // The right and bottom edges of what the scroll bars reach.
  int scrollableWidth() const {
    // A scroll bar's maximum is the content's extent less the viewport, so adding the viewport
    // back gives the extent: 161 + 384 = 545, for example. This holds while the content is larger
    // than the viewport.
    return form->ScrollArea()->horizontalScrollBar()->maximum() + form->ScrollArea()->viewport()->width();
  }
  int scrollableHeight() const {
    return form->ScrollArea()->verticalScrollBar()->maximum() + form->ScrollArea()->viewport()->height();
  }
  // Leaves the view picture framed and the cell edits armed, with the pane still hidden. Several
  // tests build on exactly that state.
  void openAndAnalyse(const QImage& picture) {
    open(writeBitmap(QStringLiteral("picture.bmp"), picture));
    type(QStringLiteral("Edit3"), QStringLiteral("120"));
    click(QStringLiteral("Button3"));
    ASSERT_TRUE(errors.empty());
  }
  // Looks for the frame's pure red. The mask drops the alpha byte, so the bitmap's format does not
  // matter.
  static bool hasRed(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if ((picture.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u) return true;
    return false;
  }
};

TEST_F(ViewTest, FirstPressAfterAnAnalysisShowsThePlainWorkPictureAtActualSize) {
  openAndAnalyse(fixturePicture(40, 31));
  // Without a frame beforehand, the comparison after the press could not show that the picture was
  // copied afresh.
  ASSERT_TRUE(hasRed(view())) << "the analysis framed the view picture";
  click(QStringLiteral("Button2"));
  EXPECT_TRUE(viewPane()->isVisible());
  // These are the start-up texts of Edit91 and Edit92; the press itself places the pane.
  EXPECT_EQ(placeInView(), QPoint(352, -146));
  EXPECT_EQ(viewPane()->size(), QSize(40, 31));
  EXPECT_EQ(firstDifference(work(), view()), "");
  EXPECT_TRUE(viewPane()->AutoSize());
  EXPECT_TRUE(viewPane()->Proportional());
  EXPECT_FALSE(viewPane()->Stretch());
  // One pixel above the work pane, left edges together.
  EXPECT_EQ(viewPane()->pos(), pane(QStringLiteral("Image2"))->pos() - QPoint(0, 1));
}

TEST_F(ViewTest, EachPressTogglesAndCopiesAfresh) {
  openAndAnalyse(fixturePicture(40, 31));
  click(QStringLiteral("Button2"));
  // The analysis draws its frame into the view picture without changing whether the pane is shown.
  click(QStringLiteral("Button3"));  // analysis while shown: the frame shows at once
  EXPECT_TRUE(viewPane()->isVisible());
  EXPECT_TRUE(hasRed(view()));
  click(QStringLiteral("Button2"));
  EXPECT_TRUE(viewPane()->isHidden());
  EXPECT_FALSE(hasRed(view())) << "a hiding press copies the work picture too";
  EXPECT_EQ(firstDifference(work(), view()), "");
  click(QStringLiteral("Button2"));
  EXPECT_TRUE(viewPane()->isVisible());
  EXPECT_FALSE(hasRed(view()));
}

TEST_F(ViewTest, PressBeforeAnyPictureGivesAnEmptyPane) {
  click(QStringLiteral("Button2"));
  EXPECT_FALSE(viewPane()->isHidden());
  // The press turns AutoSize on, so a pane without a picture shrinks from 329 x 297 to nothing.
  EXPECT_EQ(viewPane()->size(), QSize(0, 0));
  EXPECT_TRUE(form->Image3->Picture().Empty());
  click(QStringLiteral("Button2"));
  EXPECT_TRUE(viewPane()->isHidden());
  // An analysis of a region without a picture works on blank bitmaps of the
  // panes' size.
  type(QStringLiteral("Edit1"), QStringLiteral("20"));
  type(QStringLiteral("Edit2"), QStringLiteral("20"));
  // The first analysis without a picture creates the bitmaps, and the next press then has
  // something to copy.
  click(QStringLiteral("Button3"));
  click(QStringLiteral("Button2"));
  EXPECT_EQ(viewPane()->size(), QSize(329, 297));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ViewTest, NewPictureOpenedWhileShownKeepsTheOldView) {
  openAndAnalyse(fixturePicture(40, 31));
  click(QStringLiteral("Button2"));
  // A copy, because view() would refer to whatever the pane holds later.
  const QImage shown = view();
  open(writeBitmap(QStringLiteral("other.bmp"), fixturePicture(60, 50)));
  EXPECT_TRUE(viewPane()->isVisible());
  EXPECT_EQ(viewPane()->size(), QSize(40, 31));
  EXPECT_EQ(firstDifference(shown, view()), "");
  // The first press hides the pane and the second shows it again, now with the size of the new
  // picture.
  click(QStringLiteral("Button2"));
  click(QStringLiteral("Button2"));
  EXPECT_EQ(viewPane()->size(), QSize(60, 50));
}

// Whatever happened since the view picture was last copied, a cell edit leaves
// it exactly as a copy of the whole work picture would, without the frame.
TEST_F(ViewTest, EveryCellEditLeavesThePlainWorkPicture) {
  openAndAnalyse(fixturePicture(40, 31));
  // Cell (5, 5) is Edit48, since 9 * 5 - 2 + 5 = 48.
  const QString cellField = gridField(5, 5)->objectName();
  struct Step {
    const char* name;
    std::function<void()> apply;
  };
  // The steps run one after another in the same window, so each starts from what the earlier ones
  // left. Moving or removing one changes the ground for those after it.
  const Step steps[] = {
      {"right after the analysis", [] {}},
      {"after an analysis while shown", [&] {
         click(QStringLiteral("Button2"));
         click(QStringLiteral("Button3"));
       }},
      {"after a picture of the same size was opened",
       [&] { open(writeBitmap(QStringLiteral("same.bmp"), fixturePicture(40, 31).mirrored(true, false))); }},
      {"after a larger picture was opened",
       [&] { open(writeBitmap(QStringLiteral("larger.bmp"), fixturePicture(60, 50))); }},
      {"after a view press", [&] { click(QStringLiteral("Button2")); }},
      {"after the object colour toggle", [&] { click(QStringLiteral("Button5")); }},
      {"with a region too narrow for cells", [&] {
         // The analysis comes first to put the frame back. Then x2 = 5 leaves too few columns for
         // nine cells, and the edit must still replace the framed picture.
         click(QStringLiteral("Button3"));
         type(QStringLiteral("Edit1"), QStringLiteral("5"));
       }},
  };
  // Rises from 100 to 106 over the seven steps, so the field's text really changes each time and
  // its handler has a reason to run.
  int level = 100;
  for (const Step& step : steps) {
    step.apply();
    type(cellField, QString::number(level++));
    ASSERT_TRUE(errors.empty()) << step.name;
    EXPECT_EQ(firstDifference(work(), view()), "") << step.name;
    EXPECT_FALSE(hasRed(view())) << step.name;
  }
}

TEST_F(ViewTest, PositionIsReadFromTheFieldsByTheReadingRule) {
  openAndAnalyse(fixturePicture(40, 31));
  click(QStringLiteral("Button2"));
  struct Case {
    const char* x;
    const char* y;
    QPoint place;
  };
  // "$160" and "0x10" are read as hexadecimal, giving 352 and 16, and leading blanks are accepted.
  // A text that is no number as a whole falls back to its digits and loses its sign: "-146 " gives
  // 146 and "-5x" gives 5. Without digits, as in "abc", the result is 0.
  const Case cases[] = {
      {"352", "-146", {352, -146}}, {"$160", "  -146", {352, -146}}, {"352", "-146 ", {352, 146}},
      {"abc", "20px", {0, 20}},     {"-5x", "0x10", {5, 16}},        {"-30", "-40", {-30, -40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " / " + c.y);
    type(QStringLiteral("Edit91"), QString::fromLatin1(c.x));
    type(QStringLiteral("Edit92"), QString::fromLatin1(c.y));
    // Typing alone is not enough here: the fields are read when the button is pressed.
    click(QStringLiteral("Button6"));
    EXPECT_EQ(placeInView(), c.place);
    EXPECT_TRUE(viewPane()->isVisible()) << "Button6 keeps the pane's state";
  }
  EXPECT_EQ(firstDifference(work(), view()), "");
}

// Leading zeros and blanks past Qt's default field limit of 32767 characters:
// a cut text would read as 0.
TEST_F(ViewTest, LongPastedPositionsAreReadWhole) {
  // Goes through the clipboard and Ctrl+V so that the text passes the editing widget's length
  // limit as a person's paste would. Setting the text from code might take another way.
  auto paste = [this](const QString& fieldName, const QString& text) {
    QApplication::clipboard()->setText(text);
    platform::TEdit* edit = field(fieldName);
    edit->setFocus();
    edit->SelectAll();
    // The key goes to the focus proxy, the inner widget that does the editing.
    QTest::keyClick(edit->focusProxy(), Qt::Key_V, Qt::ControlModifier);
  };
  paste(QStringLiteral("Edit91"), QString(40000, QLatin1Char('0')) + QStringLiteral("352"));
  paste(QStringLiteral("Edit92"), QString(40000, QLatin1Char(' ')) + QStringLiteral("-146"));
  click(QStringLiteral("Button6"));
  EXPECT_EQ(placeInView(), QPoint(352, -146));
}

TEST_F(ViewTest, PositionCountsFromTheVisibleAreaAtThePressAndThenScrollsWithTheContent) {
  openAndAnalyse(fixturePicture(40, 31));
  // Starts from the top instead of the start-up position, so that view and content coordinates
  // agree at the press.
  form->ScrollArea()->verticalScrollBar()->setValue(0);
  ASSERT_EQ(form->VertScrollPosition(), 0);
  click(QStringLiteral("Button2"));
  EXPECT_EQ(placeInView(), QPoint(352, -146));
  EXPECT_EQ(viewPane()->y(), -146) << "above the content: out of reach";
  const QPoint inContent = viewPane()->pos();
  form->ScrollArea()->verticalScrollBar()->setValue(100);
  // Scrolling by 100 moves the pane along with the content: -146 - 100 = -246.
  EXPECT_EQ(placeInView(), QPoint(352, -246));
  EXPECT_EQ(viewPane()->pos(), inContent);
}

TEST_F(ViewTest, ShiftWhileHiddenMovesOnlyTheHiddenPane) {
  openAndAnalyse(fixturePicture(40, 31));
  // The framed picture is kept to show that Button6 moves the pane without copying the work
  // picture, unlike Button2.
  const QImage framed = view();
  type(QStringLiteral("Edit91"), QStringLiteral("10"));
  type(QStringLiteral("Edit92"), QStringLiteral("20"));
  click(QStringLiteral("Button6"));
  EXPECT_TRUE(viewPane()->isHidden());
  EXPECT_EQ(placeInView(), QPoint(10, 20));
  EXPECT_EQ(firstDifference(framed, view()), "") << "picture untouched";
  // AutoSize is turned on by Button2, and that has not been pressed in this test.
  EXPECT_FALSE(viewPane()->AutoSize());
}

TEST_F(ViewTest, WidePictureWidensTheScrollableAreaWhileShown) {
  // Measured before the wide picture is shown, to be compared again once the pane is hidden.
  const int contentWidth = scrollableWidth();
  const int contentHeight = scrollableHeight();
  open(writeBitmap(QStringLiteral("wide.bmp"), fixturePicture(2000, 900)));
  click(QStringLiteral("Button2"));
  ASSERT_EQ(viewPane()->size(), QSize(2000, 900));
  const QRect inContent = viewPane()->geometry();
  // right() is the last column inside, hence the + 1: with the pane at x 352 and 2000 wide, the
  // area reaches to 2352.
  EXPECT_EQ(scrollableWidth(), inContent.right() + 1);
  EXPECT_EQ(scrollableHeight(), inContent.bottom() + 1);
  form->ScrollArea()->horizontalScrollBar()->setValue(form->ScrollArea()->horizontalScrollBar()->maximum());
  EXPECT_EQ(form->HorzScrollPosition(), inContent.right() + 1 - form->ScrollArea()->viewport()->width());
  // Scrolled back before the pane is hidden, so the last measurements start from the same position
  // as the first.
  form->ScrollArea()->horizontalScrollBar()->setValue(0);
  click(QStringLiteral("Button2"));
  EXPECT_TRUE(viewPane()->isHidden());
  EXPECT_EQ(scrollableWidth(), contentWidth);
  EXPECT_EQ(scrollableHeight(), contentHeight);
}

TEST_F(ViewTest, FarAwayPositionsAreAcceptedWithoutHarm) {
  openAndAnalyse(fixturePicture(40, 31));
  click(QStringLiteral("Button2"));
  // Both ends of the 32-bit range, and the upper one again in hexadecimal. Where the pane lands is
  // left open; the presses must just report no error.
  for (const char* far : {"2147483647", "-2147483648", "$7FFFFFFF"}) {
    type(QStringLiteral("Edit91"), QString::fromLatin1(far));
    type(QStringLiteral("Edit92"), QString::fromLatin1(far));
    click(QStringLiteral("Button6"));
    EXPECT_TRUE(errors.empty()) << far;
  }
  type(QStringLiteral("Edit91"), QStringLiteral("352"));
  type(QStringLiteral("Edit92"), QStringLiteral("-146"));
  click(QStringLiteral("Button6"));
  // An ordinary position afterwards must work as before, so the extreme ones have left nothing
  // behind.
  EXPECT_EQ(placeInView(), QPoint(352, -146));
}
