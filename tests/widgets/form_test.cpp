/*
 * Checks how TForm relates its content, its scroll position and the client area that is visible.
 * The fixture prepares a form that is not yet shown, with a menu, a fixed content size and a
 * stored scroll position; tests that depend on real window sizes call showAndSettle first. After
 * adding or changing child widgets, the tests call UpdateScrollRange before they read the content
 * size.
 */
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/forms.h"
#include "platform/menus.h"
#include "qt_print.h"

namespace {

using platform::TForm;

// The main window's proportions: 681 x 545 content, opened scrolled down by 161.
constexpr int contentWidth = 681;
constexpr int contentHeight = 545;
constexpr int storedPosition = 161;

class ScrolledForm : public testing::Test {
 protected:
  void SetUp() override {
    auto* menu = new platform::TMainMenu(&form);
    menu->AddItem(QStringLiteral("file"), QStringLiteral("file1"));
    form.SetMenu(menu);
    form.SetContentSize(contentWidth, contentHeight);
    form.SetVertScrollPosition(storedPosition);
  }
  void showAndSettle() {
    // Sizes are dependable only once the window is exposed and the events that showing it posted
    // have been handled.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 30000));
    QCoreApplication::processEvents();
  }
  QWidget* child(int left, int top, int width, int height) {
    // Owned by the content widget. A child made before the form is shown appears with it; one made
    // later stays hidden until show is called.
    auto* widget = new QWidget(form.Content());
    widget->setGeometry(left, top, width, height);
    return widget;
  }
  QSize contentSize() const { return form.Content()->size(); }

  TForm form;
};

TEST_F(ScrolledForm, OpensScrolledToTheStoredPositionWithTheVisibleAreaTheLayoutImplies) {
  EXPECT_EQ(form.VertScrollPosition(), storedPosition);  // before show, as set
  showAndSettle();
  EXPECT_EQ(form.VertScrollPosition(), storedPosition);
  EXPECT_EQ(form.HorzScrollPosition(), 0);
  // 545 - 161 leaves a height of 384, so the stored position is also the furthest the form can
  // scroll.
  EXPECT_EQ(form.ScrollArea()->viewport()->size(), QSize(contentWidth, contentHeight - storedPosition));
  EXPECT_TRUE(form.ScrollArea()->verticalScrollBar()->isVisible());
  EXPECT_FALSE(form.ScrollArea()->horizontalScrollBar()->isVisible());
}

TEST_F(ScrolledForm, ATallerClientAreaScrollsLessAndNeverBelowZero) {
  showAndSettle();
  struct Case {
    int extraHeight;
    int position;
  };
  // From a client height of 384, 100 more gives 484 and leaves 61 to scroll, 161 more fits the
  // content exactly, and 300 more would give -139, which is held at 0.
  for (const Case c : {Case{100, storedPosition - 100}, Case{161, 0}, Case{300, 0}}) {
    form.resize(form.width(), form.height() + c.extraHeight);
    form.SetVertScrollPosition(storedPosition);
    QCoreApplication::processEvents();
    const int clientHeight = form.ScrollArea()->viewport()->height();
    EXPECT_EQ(form.VertScrollPosition(), std::max(0, contentHeight - clientHeight))
        << "client height " << clientHeight;
    EXPECT_EQ(form.VertScrollPosition(), c.position) << "window taller by " << c.extraHeight;
    // Back to the starting height, so that the cases do not add up.
    form.resize(form.width(), form.height() - c.extraHeight);
  }
}

TEST_F(ScrolledForm, PlacesControlsRelativeToTheVisibleClientArea) {
  QWidget* pane = child(0, 0, 329, 297);
  // Content position is client position plus scroll position: -145 + 161 = 16.
  form.PlaceControl(pane, 352, -145);  // before show: at the stored position
  EXPECT_EQ(pane->pos(), QPoint(352, 16));
  EXPECT_EQ(form.ClientPos(pane), QPoint(352, -145));

  showAndSettle();
  EXPECT_EQ(form.ClientPos(pane), QPoint(352, -145));

  form.SetVertScrollPosition(50);  // the user scrolls up
  EXPECT_EQ(pane->pos(), QPoint(352, 16));  // moves with the content
  EXPECT_EQ(form.ClientPos(pane), QPoint(352, -34));
  // Placed at the current scroll position, not the stored one: -146 + 50 = -96.
  form.PlaceControl(pane, 352, -146);
  EXPECT_EQ(pane->pos(), QPoint(352, -96));
  EXPECT_EQ(form.ClientPos(pane), QPoint(352, -146));
}

TEST_F(ScrolledForm, ScrollRangeGrowsToAShownControlAndShrinksBackWhenItIsHidden) {
  QWidget* view = child(352, 16, 329, 297);
  form.UpdateScrollRange();
  EXPECT_EQ(contentSize(), QSize(contentWidth, contentHeight));  // inside the content

  view->resize(2000, 900);
  form.UpdateScrollRange();
  // The control's far edges: 352 + 2000 and 16 + 900. It counts although the form itself is not
  // shown yet.
  EXPECT_EQ(contentSize(), QSize(2352, 916));

  view->hide();
  form.UpdateScrollRange();
  EXPECT_EQ(contentSize(), QSize(contentWidth, contentHeight));
}

TEST_F(ScrolledForm, AControlAboveOrLeftOfTheContentNeitherGrowsNorShrinksIt) {
  child(-500, -400, 100, 100);
  child(-10, -20, 200, 300);
  form.UpdateScrollRange();
  EXPECT_EQ(contentSize(), QSize(contentWidth, contentHeight));
  // Each direction grows by itself: the right edge at 650 stays within 681, while the bottom at
  // 600 passes 545.
  child(600, 500, 50, 100);
  form.UpdateScrollRange();
  EXPECT_EQ(contentSize(), QSize(contentWidth, 600));
}

TEST_F(ScrolledForm, TheUserCanScrollToTheRightEdgeOfAWideControl) {
  showAndSettle();
  child(352, 16, 2000, 297)->show();  // made after the form was shown
  form.UpdateScrollRange();
  QCoreApplication::processEvents();
  QScrollBar* horizontal = form.ScrollArea()->horizontalScrollBar();
  // The maximum is read only after the new range has reached the scroll bar, hence the events
  // handled before.
  horizontal->setValue(horizontal->maximum());
  EXPECT_EQ(form.HorzScrollPosition() + form.ScrollArea()->viewport()->width(), 2352);
}

}  // namespace
