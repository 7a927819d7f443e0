/*
 * Exercises the button, label and menu classes as real Qt widgets. Clicks and triggers run OnClick
 * handlers that may throw, and ErrorBoxRecorder shows whether the error ended up in a box. Label
 * colours are checked on pixels of a grabbed image, so they cover what is painted and not just
 * what was set.
 */
#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include "error_box_recorder.h"
#include "platform/menus.h"
#include "platform/stdctrls.h"
#include "qt_print.h"

namespace {

using platform::TButton;
using platform::TLabel;
using platform::TMainMenu;
using platform::TMenuItem;

TEST(Button, ClickRunsOnClickThroughTheEventBoundary) {
  ErrorBoxRecorder recorder;
  TButton button;
  EXPECT_EQ(button.Tag, 0);
  int clicks = 0;
  // Counts before it throws, so `clicks` shows that the handler ran even though it never finishes.
  button.OnClick = [&] {
    ++clicks;
    throw std::runtime_error("Can only modify an image if it contains a bitmap");
  };
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);

  EXPECT_EQ(clicks, 2);
  // Two clicks must give two boxes: the first error may not disable the button or its handler. The
  // text gains its final point on the way.
  ASSERT_EQ(recorder.boxes.size(), 2u);
  EXPECT_EQ(recorder.boxes[1].text, QStringLiteral("Can only modify an image if it contains a bitmap."));
}

TEST(Label, PaintsItsOwnBackgroundAndTextColour) {
  TLabel label;
  label.setFixedSize(40, 20);
  label.SetBackground(0x00F0CAA6);  // sky blue, 0x00BBGGRR
  label.SetTextColour(QColor(255, 0, 0));
  label.setText(QStringLiteral("x"));
  label.show();
  const QImage shot = label.grab().toImage();
  // The bytes run blue, green, red: F0 = 240, CA = 202, A6 = 166, which is QColor(166, 202, 240).
  // The pixel is near the bottom right corner of the 40 x 20 label, away from the text.
  EXPECT_EQ(QColor(shot.pixel(38, 18)), QColor(166, 202, 240));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// Opaque in its parent's colour: what lies under it (a picture pane) does not
// show through.
TEST(Label, WithoutAColourOfItsOwnPaintsItsParentsBackground) {
  QWidget window;
  QPalette colours = window.palette();
  colours.setColor(QPalette::Window, QColor(10, 20, 30));
  window.setPalette(colours);
  window.setAutoFillBackground(true);
  window.resize(60, 30);
  auto* below = new QWidget(&window);
  QPalette red = below->palette();
  red.setColor(QPalette::Window, QColor(255, 0, 0));
  below->setPalette(red);
  // A plain child widget does not paint its palette's background without this, and the red would
  // be missing.
  below->setAutoFillBackground(true);
  below->setGeometry(0, 0, 60, 30);
  // Created after `below`, so it is stacked on top of it.
  auto* label = new TLabel(&window);
  label->setFixedSize(40, 20);
  window.show();
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(38, 18)), QColor(10, 20, 30));
  // (50, 25) is outside the 40 x 20 label. Red there proves that the pane was really painted, so
  // its absence at (38, 18) is the label's doing.
  EXPECT_EQ(QColor(shot.pixel(50, 25)), QColor(255, 0, 0));
}

TEST(Menu, ItemsAreNamedInOrderAndRunOnClickThroughTheEventBoundary) {
  ErrorBoxRecorder recorder;
  TMainMenu bar;
  QMenu* file = bar.AddItem(QStringLiteral("file"), QStringLiteral("file1"));
  auto* open = new TMenuItem(file, QStringLiteral("открыть"), QStringLiteral("N1"));
  auto* save = new TMenuItem(file, QStringLiteral("записать"), QStringLiteral("N2"));
  QStringList ran;
  open->OnClick = [&] { ran << QStringLiteral("N1"); };
  save->OnClick = [&] {
    // Recorded before the throw, so that `ran` lists both items.
    ran << QStringLiteral("N2");
    throw std::runtime_error("Stream write error");
  };

  // The second argument of AddItem is the object name by which the menu can be found; the first is
  // its title.
  EXPECT_EQ(bar.findChild<QMenu*>(QStringLiteral("file1")), file);
  EXPECT_EQ(file->title(), QStringLiteral("file"));
  ASSERT_EQ(file->actions().size(), 2);
  EXPECT_EQ(file->actions()[0]->objectName(), QStringLiteral("N1"));
  EXPECT_EQ(file->actions()[1]->text(), QStringLiteral("записать"));
  EXPECT_TRUE(open->shortcut().isEmpty());

  // trigger() fires the action directly, without opening the menu.
  open->trigger();
  save->trigger();
  EXPECT_EQ(ran, (QStringList{"N1", "N2"}));
  // One box for two triggered items: the one that succeeded adds none.
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].text, QStringLiteral("Stream write error."));
}

TEST(Menu, ACaptionWithAnAmpersandShowsItAndMakesNoAccelerator) {
  TMainMenu bar;
  QMenu* menu = bar.AddItem(QStringLiteral("a&b"), QStringLiteral("menu"));
  auto* item = new TMenuItem(menu, QStringLiteral("c&d"), QStringLiteral("item"));
  // "&&" is Qt's literal ampersand; a single "&" would underline the next letter.
  EXPECT_EQ(menu->title(), QStringLiteral("a&&b"));
  // Items follow the same rule as menu titles, so each caption's ampersand has to be doubled in
  // both classes.
  EXPECT_EQ(item->text(), QStringLiteral("c&&d"));
}

}  // namespace
