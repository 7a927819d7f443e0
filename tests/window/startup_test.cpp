// The window as the program starts it: every control in place with its
// default, and the content scrolled to where the layout was made.
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "window_fixture.h"

namespace {

// Stored tops count from the visible area with the content scrolled down by this much. Image1's
// -145 is therefore 16 in the content itself.
constexpr int layoutScroll = 161;

// One row of the expected layout. The height is fixed even for labels whose width follows the
// caption.
struct Place {
  const char* name;
  int left, top;  // in the client area at the stored scroll position
  int width;      // 0: a label as wide as its caption
  int height;
};

// Image3 shares Image2's rectangle: the view pane starts out hidden on top of the work pane. The
// table also serves the visibility test, so a control added here is expected to be visible unless
// it is named there.
const Place places[] = {
    {"Image1", 8, -145, 329, 297},   {"Image2", 352, -145, 329, 297},  {"Image3", 352, -145, 329, 297},
    {"Label11", 16, 216, 33, 23},    {"Label12", 16, 240, 33, 23},     {"Label2", 96, 215, 33, 23},
    {"Label1", 96, 239, 33, 23},     {"Label13", 24, 273, 0, 16},    {"Label3", 16, 191, 65, 16},
    {"Label8", 104, 191, 0, 16},    {"Label6", 592, 191, 0, 16},     {"Label9", 592, 207, 0, 16},
    {"Label14", 512, 169, 0, 20},    {"Label15", 512, 193, 0, 20},     {"Label16", 512, 217, 0, 16},
    {"Label4", 608, 367, 0, 16},    {"Edit89", 46, 216, 41, 24},      {"Edit90", 46, 240, 41, 24},
    {"Edit1", 128, 215, 41, 24},     {"Edit2", 128, 239, 41, 24},      {"Edit3", 16, 167, 65, 24},
    {"Edit15", 104, 167, 65, 24},    {"Edit14", 592, 167, 47, 24},     {"Edit13", 584, 271, 65, 24},
    {"Edit16", 496, 271, 65, 24},    {"Edit91", 528, 169, 41, 24},     {"Edit92", 528, 193, 41, 24},
    {"Button3", 16, 295, 73, 17},    {"Button2", 96, 295, 73, 17},     {"Button6", 512, 233, 61, 17},
    {"Button5", 592, 233, 33, 17},   {"Memo1", 512, 265, 121, 40},
};

// What a caption takes: its advance, or its ink where that reaches further.
int captionWidth(const QLabel* label) {
  const QFontMetrics metrics = label->fontMetrics();
  // right() is the last column with ink, so adding 1 makes it a width. With an advance of 40 and
  // ink up to column 40, the result is 41.
  return std::max(metrics.horizontalAdvance(label->text()), metrics.boundingRect(label->text()).right() + 1);
}

}  // namespace

// Reads the window as the fixture leaves it, in the coordinates of the stored layout.
class StartUpTest : public WindowTest {
 protected:
  // A control's place as the layout counts it: in the content, less the
  // stored scroll position.
  QRect layoutPlace(const QWidget* control) const {
    // geometry() counts from the parent, which is the scrolled content, so the result does not
    // depend on where the scroll bar stands now.
    return control->geometry().translated(0, -layoutScroll);
  }
};

TEST_F(StartUpTest, ControlsStandAtTheirPlacesWithTheStartUpSizes) {
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const auto* control = form->findChild<QWidget*>(QString::fromLatin1(place.name));
    // Stops the test before a missing control is dereferenced; the trace names the one looked for.
    ASSERT_NE(control, nullptr);
    int width = place.width;
    // These widths depend on the fonts of the machine, so they are measured instead of stored.
    if (width == 0) {
      const auto* label = qobject_cast<const QLabel*>(control);
      ASSERT_NE(label, nullptr);
      width = captionWidth(label);
    }
    EXPECT_EQ(layoutPlace(control), QRect(place.left, place.top, width, place.height));
  }
}

TEST_F(StartUpTest, EveryCaptionFitsItsLabel) {
  for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label6", "Label8", "Label9", "Label11",
                           "Label12", "Label13", "Label14", "Label15", "Label16"}) {
    const auto* label = control<platform::TLabel>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr);
    // Labels of fixed width are the ones at risk, such as Label11 with 33 pixels: a wider font
    // would cut their captions without any other test noticing.
    EXPECT_LE(captionWidth(label), label->contentsRect().width()) << name << " \"" << label->text().toStdString() << "\"";
  }
}

TEST_F(StartUpTest, LevelGridFollowsItsNamingAndGeometry) {
  // Not a regular series: the step is 24 except from 263 to 288, where it is 25. A formula would
  // put the last four rows one pixel off.
  const int tops[] = {167, 191, 215, 239, 263, 288, 312, 336, 360};
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) {
      // Row 1 holds Edit4 to Edit12. From row 2 on the numbers run without a gap: row 2 starts at
      // 9 * 2 - 2 + 1 = 17 and row 9 ends at 9 * 9 - 2 + 9 = 88. Edit13 to Edit16 are other fields
      // and are skipped.
      const int number = row == 1 ? 3 + column : 9 * row - 2 + column;
      const QString name = QStringLiteral("Edit%1").arg(number);
      SCOPED_TRACE(name.toStdString());
      // The first 21 fields after the start of row 1's third column are 35 wide, the remaining
      // ones 33.
      const bool wide = (row == 1 && column >= 3 && column <= 8) || (row == 2 && column <= 8) ||
                        (row == 3 && column <= 7);
      platform::TEdit* edit = field(name);
      ASSERT_NE(edit, nullptr);
      // Ties the form's own row and column lookup to the naming, on which the other tests rely
      // when they address cells.
      EXPECT_EQ(form->gridField(row, column), edit);
      // Columns are 32 apart while the fields are 33 or 35 wide, so neighbours overlap by 1 or 3
      // pixels. Column 9 starts at 198 + 32 * 8 = 454.
      EXPECT_EQ(layoutPlace(edit), QRect(198 + 32 * (column - 1), tops[row - 1], wide ? 35 : 33, 24));
      EXPECT_EQ(edit->Text(), QStringLiteral("0"));
    }
  }
}

TEST_F(StartUpTest, FieldsHoldTheirStoredTexts) {
  // Edit91 and Edit92 hold the view pane's place for the first press of Button2: -146, one pixel
  // above the stored top of Image3.
  const std::pair<const char*, const char*> texts[] = {
      {"Edit89", "1"}, {"Edit90", "1"}, {"Edit1", "0"},    {"Edit2", "0"},     {"Edit3", "0"},  {"Edit15", "0"},
      {"Edit14", "300"}, {"Edit13", "0"}, {"Edit16", "0"}, {"Edit91", "352"}, {"Edit92", "-146"},
  };
  for (const auto& [name, stored] : texts) {
    EXPECT_EQ(text(QString::fromLatin1(name)), stored) << name;
  }
  // Two blocks mean one line break. Just the first line's text is compared below.
  EXPECT_EQ(control<platform::TMemo>(QStringLiteral("Memo1"))->blockCount(), 2);
  EXPECT_TRUE(control<platform::TMemo>(QStringLiteral("Memo1"))->toPlainText().startsWith(QStringLiteral("сайт:\n")));
}

TEST_F(StartUpTest, CaptionsAreTheSystemsOwn) {
  // The leading blanks and the double blank in Label13 are part of the captions and take part in
  // the comparison.
  const std::pair<const char*, const char*> labels[] = {
      {"Label11", " x1"}, {"Label12", " y1"},        {"Label2", " x2"},        {"Label1", " y2"},
      {"Label13", "координаты  области"},            {"Label3", " уровень1"},  {"Label8", " уровень2"},
      {"Label6", "процент"}, {"Label9", " x0.1"},    {"Label14", "x"},         {"Label15", "y"},
      {"Label16", "картинка"}, {"Label4", "версия5"},
  };
  for (const auto& [name, caption] : labels) {
    // Both sides are compared as UTF-8, which also makes a failure print readable Cyrillic.
    EXPECT_EQ(control<platform::TLabel>(QString::fromLatin1(name))->text().toStdString(), caption) << name;
  }
  const std::pair<const char*, const char*> buttons[] = {
      {"Button3", "уровень"}, {"Button2", "просмотр"}, {"Button6", "сдвиг"}, {"Button5", "ч/б"}};
  for (const auto& [name, caption] : buttons) {
    EXPECT_EQ(control<platform::TButton>(QString::fromLatin1(name))->text().toStdString(), caption) << name;
  }
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Form1"));
  EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
  EXPECT_EQ(form->pos(), QPoint(194, 166));
  EXPECT_EQ(control<QMenu>(QStringLiteral("file1"))->title(), QStringLiteral("file"));
  // The picture commands, then the settings commands, then the scan commands.
  QList<QAction*> items;
  for (const auto& [name, caption] : {std::pair{"N1", "открыть"}, std::pair{"N2", "записать"},
                                      std::pair{"N3", "записать настройки"}, std::pair{"N4", "открыть настройки"},
                                      std::pair{"N7", "открыть скан"}, std::pair{"N8", "записать ч/б"}}) {
    auto* item = control<QAction>(QString::fromLatin1(name));
    EXPECT_EQ(item->text().toStdString(), caption);
    EXPECT_TRUE(item->shortcut().isEmpty()) << name;
    // Collected in the order of the table, for the comparison with the whole menu below.
    items << item;
  }
  // Comparing the complete list checks the order as well, and it fails on an extra entry, a
  // separator included, since that is an action too.
  EXPECT_EQ(control<QMenu>(QStringLiteral("file1"))->actions(), items);
}

TEST_F(StartUpTest, HiddenControlsEmptyPicturesAndZeroTags) {
  for (const char* name : {"Image3", "Edit13", "Edit16"}) {
    // isHidden() tells whether the control itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(form->findChild<QWidget*>(QString::fromLatin1(name))->isHidden()) << name;
  }
  for (const Place& place : places) {
    const bool hidden = std::string(place.name) == "Image3" || std::string(place.name) == "Edit13" ||
                        std::string(place.name) == "Edit16";
    if (!hidden) {
      // isVisible() also needs the window and the parents to be shown. A control scrolled out of
      // sight still counts as visible.
      EXPECT_TRUE(form->findChild<QWidget*>(QString::fromLatin1(place.name))->isVisible()) << place.name;
    }
  }
  for (const char* name : {"Image1", "Image2", "Image3"}) {
    platform::TImage* image = pane(QString::fromLatin1(name));
    EXPECT_TRUE(image->Picture().Empty()) << name;
    // These modes must be off at start; the first press of Button2 turns on AutoSize and
    // Proportional for Image3.
    EXPECT_FALSE(image->AutoSize() || image->Stretch() || image->Proportional() || image->Center()) << name;
  }
  EXPECT_EQ(form->Button3->Tag, 0);
  EXPECT_EQ(form->Button5->Tag, 0);
}

TEST_F(StartUpTest, OpensScrolledDownToTheLayoutsPosition) {
  const int clientHeight = form->ScrollArea()->viewport()->height();
  // The content is 545 high, so a scroll position of 161 can be reached only while the viewport is
  // at most 384 high.
  EXPECT_LE(clientHeight, 545 - layoutScroll) << "the window is too tall to reach the stored position";
  // The scroll range ends at the content's height less the viewport's: a viewport of 384 gives
  // 161, one of 400 stops at 145, and one taller than the content gives 0.
  EXPECT_EQ(form->VertScrollPosition(), std::max(0, std::min(layoutScroll, 545 - clientHeight)));
  EXPECT_EQ(form->HorzScrollPosition(), 0);
  // The picture panes begin 16 pixels below the content's top edge.
  EXPECT_EQ(pane(QStringLiteral("Image1"))->y() - form->VertScrollPosition(), -145);
  // 681 is the right edge of Image2, 352 + 329.
  EXPECT_GE(form->ScrollArea()->viewport()->width(), 681) << "the content's width is in view";
}

TEST_F(StartUpTest, FontsAndColours) {
  const std::pair<const char*, int> fonts[] = {
      {"Label11", 20}, {"Label12", 20}, {"Label2", 20}, {"Label1", 20}, {"Label13", 13}, {"Label3", 13},
      {"Label8", 13},  {"Label6", 13},  {"Label9", 13}, {"Label14", 17}, {"Label15", 17}, {"Label16", 13},
      {"Label4", 13},  {"Edit3", 13},   {"Edit47", 13}, {"Button3", 13}, {"Memo1", 13},
  };
  for (const auto& [name, pixels] : fonts) {
    const QFont font = form->findChild<QWidget*>(QString::fromLatin1(name))->font();
    // pixelSize() is -1 for a font set in points, so this also requires sizes set in pixels, which
    // do not change with the screen's resolution.
    EXPECT_EQ(font.pixelSize(), pixels) << name;
    EXPECT_FALSE(font.bold() || font.italic()) << name;
  }
  // The sky blue labels fill their whole area; the corner holds no text.
  for (const char* name : {"Label11", "Label2", "Label13", "Label3", "Label6", "Label9", "Label16"}) {
    auto* label = control<platform::TLabel>(QString::fromLatin1(name));
    // Renders the label to an image, so the fill is checked as painted and not merely as set in
    // the palette.
    const QImage look = label->grab().toImage();
    EXPECT_EQ(look.pixelColor(look.width() - 1, look.height() - 1), QColor(166, 202, 240)) << name;
  }
  auto textColour = [this](const char* name) {
    auto* label = control<platform::TLabel>(QString::fromLatin1(name));
    // Asks for the role the label really draws its text with, since a label can be switched to
    // another role than the default.
    return label->palette().color(label->foregroundRole());
  };
  EXPECT_EQ(textColour("Label4"), QColor(255, 0, 0));
  // System colours are compared with the application's palette because their values differ from
  // one desktop to another.
  EXPECT_EQ(textColour("Label13"), QApplication::palette().color(QPalette::ToolTipBase));
  EXPECT_EQ(textColour("Label11"), QApplication::palette().color(QPalette::ToolTipText));
  EXPECT_EQ(form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

TEST_F(StartUpTest, LaterPicturesAndLabelsLieAboveEarlierOnesAndFieldsAboveAll) {
  // Qt stacks siblings in the order of the child list, the last one on top, so an index in this
  // list serves as a height.
  const QObjectList& stack = form->Content()->children();
  auto height = [&](const char* name) {
    // An unknown name gives -1, the lowest height of all.
    return stack.indexOf(form->findChild<QWidget*>(QString::fromLatin1(name)));
  };
  // Image3 comes after Label9, not beside the other panes: once shown, it covers the earlier
  // labels but stays under Label11 and those after it.
  const char* const picturesAndLabels[] = {"Image1", "Image2", "Label1",  "Label2",  "Label3",  "Label4",
                                           "Label6", "Label8", "Label9",  "Image3",  "Label11", "Label12",
                                           "Label13", "Label14", "Label15", "Label16"};
  for (std::size_t i = 1; i < std::size(picturesAndLabels); ++i) {
    // Comparing neighbours is enough, as a strictly rising chain orders the whole list.
    EXPECT_LT(height(picturesAndLabels[i - 1]), height(picturesAndLabels[i]))
        << picturesAndLabels[i - 1] << " under " << picturesAndLabels[i];
  }
  // Label16 is the highest of the list above, so lying above it means lying above the rest too.
  for (const char* name : {"Edit1", "Edit89", "Edit4", "Edit92", "Button3", "Button6", "Memo1"}) {
    EXPECT_GT(height(name), height("Label16")) << name;
  }
}

// With the keyboard: the window opens with the first control of the order
// focused, and Tab from the last one (the memo, which takes no tab
// characters) comes round to it again; the scrolled client area is no stop.
TEST_F(StartUpTest, TabKeyWalksTheControlsAndWrapsRound) {
  // Without an active window the application has no focus widget, and the checks that follow would
  // have nothing to read.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 30000));
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The control holding the focus; a field's editing widget inside has no name.
  auto focusedControl = [] {
    // Climbs from the focused widget to the nearest named parent, so an edit's inner widget is
    // reported as, for example, "Edit1". No focus at all gives an empty name.
    QWidget* focused = QApplication::focusWidget();
    while (focused != nullptr && focused->objectName().isEmpty()) focused = focused->parentWidget();
    return focused != nullptr ? focused->objectName() : QString();
  };
  EXPECT_EQ(focusedControl(), QStringLiteral("Edit1"));
  QWidget* memo = control<QWidget>(QStringLiteral("Memo1"));
  // Kept to show that Tab moved the focus and typed nothing into the memo.
  const QString memoText = form->Memo1->toPlainText();
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(focusedControl(), QStringLiteral("Edit1"));
  EXPECT_EQ(form->Memo1->toPlainText(), memoText);
  // Qt reports Shift+Tab as Key_Backtab. It is sent to the widget that really holds the focus,
  // which may be the inner one of Edit1.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedControl(), QStringLiteral("Memo1"));
}

// Follows the chain itself instead of pressing Tab, so the hidden Edit13 and Edit16 count as stops
// here although the keyboard passes over them.
TEST_F(StartUpTest, TabGoesThroughTheFieldsInTheStoredOrder) {
  // Some neighbours in the focus order, across every jump the order makes.
  const std::vector<const char*> chain = {
      "Edit1",  "Edit2",  "Edit3",  "Button3", "Edit4",  "Edit5",  "Edit6",   "Edit7",   "Edit8",
      "Edit9",  "Edit10", "Edit11", "Edit12",  "Edit13", "Edit14", "Edit15",  "Edit16",  "Button2",
      "Edit17", "Edit18"};
  // Checked apart from the first list, because Edit18 and Edit87 are not neighbours.
  const std::vector<const char*> tail = {"Edit87", "Edit88", "Edit89", "Edit90", "Edit91",
                                         "Edit92", "Button5", "Button6", "Memo1"};
  for (const auto& names : {chain, tail}) {
    for (std::size_t i = 1; i < names.size(); ++i) {
      QWidget* from = form->findChild<QWidget*>(QString::fromLatin1(names[i - 1]));
      // A field's own editing widget, inside it, is no control of its own.
      QWidget* next = from->nextInFocusChain();
      while (from->isAncestorOf(next)) next = next->nextInFocusChain();
      // Each name must be followed directly by the next one in its list; a control slipped in
      // between would fail here.
      EXPECT_EQ(next->objectName().toStdString(), names[i]) << "after " << names[i - 1];
    }
  }
}
