/*
 * Builds the main window from a fixed layout and regroups its controls by role for the commands.
 * The constructor creates the controls at layout coordinates shifted by the stored scroll
 * position, chains the tab order, binds the handlers and last of all scrolls the content. The
 * table levelGrid ties each cell of the 9 by 9 grid to a form member; creation, handler binding
 * and commandControls() all go through it, so gridField() is of use only once the constructor has
 * filled those members. applyStartupSizes() is a separate step on a finished form that replaces
 * measured label sizes with fixed ones.
 */
#include "window/morvask551.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "segmentation/initial_texts.h"

namespace {

// The layout's Top values describe the content scrolled down by this much.
constexpr int storedScrollPosition = 161;
// The right edge of Image2 and Image3: 352 + 329 = 681.
constexpr int contentWidth = 681;
// The bottom edge of the last grid row: top 360, plus 161 for the scroll, plus a field height of
// 24 gives 545.
constexpr int contentHeight = 545;

// The level grid: one row of the table per grid row, each field with its name
// and width. Column c stands at Left 198 + 32 (c - 1).
struct GridPlace {
  // A pointer to member, not to a widget: the table exists independently of any form, and each
  // form applies it to itself with this->*.
  platform::TEdit* TForm1::*field;
  const char* name;
  int width;
};
struct GridRow {
  // In layout coordinates; place() adds the scroll offset.
  int top;
  GridPlace fields[9];
};
// Column 9 stands at 198 + 256 = 454. The step of 32 is smaller than the field widths of 33 to 35,
// so neighbours overlap by 1 to 3 pixels.
constexpr int gridFieldLeft(int column) { return 198 + 32 * (column - 1); }
// Row 1 takes tab positions 4 to 12, rows 2 to 9 take 18 to 89.
constexpr int gridTabPosition(int row, int column) {
  // Row 2, column 1 gives 18 and row 9, column 9 gives 18 + 63 + 8 = 89. Positions 13 to 17
  // between the two ranges belong to Edit13 to Edit16 and Button2.
  return row == 1 ? 3 + column : 18 + 9 * (row - 2) + (column - 1);
}
// The position in the table decides which cell a field is. The member and the string of an entry
// must name the same field: the code reaches it through the member, while a lookup by object name
// uses the string.
const std::array<GridRow, 9> levelGrid = {{
    {167, {{&TForm1::Edit4, "Edit4", 33}, {&TForm1::Edit5, "Edit5", 33}, {&TForm1::Edit6, "Edit6", 35}, {&TForm1::Edit7, "Edit7", 35}, {&TForm1::Edit8, "Edit8", 35},
           {&TForm1::Edit9, "Edit9", 35}, {&TForm1::Edit10, "Edit10", 35}, {&TForm1::Edit11, "Edit11", 35}, {&TForm1::Edit12, "Edit12", 33}}},
    {191, {{&TForm1::Edit17, "Edit17", 35}, {&TForm1::Edit18, "Edit18", 35}, {&TForm1::Edit19, "Edit19", 35}, {&TForm1::Edit20, "Edit20", 35}, {&TForm1::Edit21, "Edit21", 35},
           {&TForm1::Edit22, "Edit22", 35}, {&TForm1::Edit23, "Edit23", 35}, {&TForm1::Edit24, "Edit24", 35}, {&TForm1::Edit25, "Edit25", 33}}},
    {215, {{&TForm1::Edit26, "Edit26", 35}, {&TForm1::Edit27, "Edit27", 35}, {&TForm1::Edit28, "Edit28", 35}, {&TForm1::Edit29, "Edit29", 35}, {&TForm1::Edit30, "Edit30", 35},
           {&TForm1::Edit31, "Edit31", 35}, {&TForm1::Edit32, "Edit32", 35}, {&TForm1::Edit33, "Edit33", 33}, {&TForm1::Edit34, "Edit34", 33}}},
    {239, {{&TForm1::Edit35, "Edit35", 33}, {&TForm1::Edit36, "Edit36", 33}, {&TForm1::Edit37, "Edit37", 33}, {&TForm1::Edit38, "Edit38", 33}, {&TForm1::Edit39, "Edit39", 33},
           {&TForm1::Edit40, "Edit40", 33}, {&TForm1::Edit41, "Edit41", 33}, {&TForm1::Edit42, "Edit42", 33}, {&TForm1::Edit43, "Edit43", 33}}},
    {263, {{&TForm1::Edit44, "Edit44", 33}, {&TForm1::Edit45, "Edit45", 33}, {&TForm1::Edit46, "Edit46", 33}, {&TForm1::Edit47, "Edit47", 33}, {&TForm1::Edit48, "Edit48", 33},
           {&TForm1::Edit49, "Edit49", 33}, {&TForm1::Edit50, "Edit50", 33}, {&TForm1::Edit51, "Edit51", 33}, {&TForm1::Edit52, "Edit52", 33}}},
    {288, {{&TForm1::Edit53, "Edit53", 33}, {&TForm1::Edit54, "Edit54", 33}, {&TForm1::Edit55, "Edit55", 33}, {&TForm1::Edit56, "Edit56", 33}, {&TForm1::Edit57, "Edit57", 33},
           {&TForm1::Edit58, "Edit58", 33}, {&TForm1::Edit59, "Edit59", 33}, {&TForm1::Edit60, "Edit60", 33}, {&TForm1::Edit61, "Edit61", 33}}},
    {312, {{&TForm1::Edit62, "Edit62", 33}, {&TForm1::Edit63, "Edit63", 33}, {&TForm1::Edit64, "Edit64", 33}, {&TForm1::Edit65, "Edit65", 33}, {&TForm1::Edit66, "Edit66", 33},
           {&TForm1::Edit67, "Edit67", 33}, {&TForm1::Edit68, "Edit68", 33}, {&TForm1::Edit69, "Edit69", 33}, {&TForm1::Edit70, "Edit70", 33}}},
    {336, {{&TForm1::Edit71, "Edit71", 33}, {&TForm1::Edit72, "Edit72", 33}, {&TForm1::Edit73, "Edit73", 33}, {&TForm1::Edit74, "Edit74", 33}, {&TForm1::Edit75, "Edit75", 33},
           {&TForm1::Edit76, "Edit76", 33}, {&TForm1::Edit77, "Edit77", 33}, {&TForm1::Edit78, "Edit78", 33}, {&TForm1::Edit79, "Edit79", 33}}},
    {360, {{&TForm1::Edit80, "Edit80", 33}, {&TForm1::Edit81, "Edit81", 33}, {&TForm1::Edit82, "Edit82", 33}, {&TForm1::Edit83, "Edit83", 33}, {&TForm1::Edit84, "Edit84", 33},
           {&TForm1::Edit85, "Edit85", 33}, {&TForm1::Edit86, "Edit86", 33}, {&TForm1::Edit87, "Edit87", 33}, {&TForm1::Edit88, "Edit88", 33}}},
}};

// Both numbers count from 1 and must lie in 1 to 9, since the indexing is unchecked. The reference
// stays valid because the table is static.
const GridPlace& gridPlace(int row, int column) { return levelGrid[row - 1].fields[column - 1]; }

// Colours of the layout. The four theme colours come from the desktop's palette.
constexpr std::int32_t clSkyBlue = 0x00F0CAA6;  // RGB 166, 202, 240
// Functions rather than constants, so that the palette is read when a form is built, with the
// application object already there, and not during static initialisation.
QColor clWindowText() { return QApplication::palette().color(QPalette::WindowText); }
QColor clInfoText() { return QApplication::palette().color(QPalette::ToolTipText); }
QColor clInfoBk() { return QApplication::palette().color(QPalette::ToolTipBase); }
QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }
QColor clRedText() { return QColor(255, 0, 0); }

// A face narrow enough for every caption to fit the width the layout gives
// its label (" уровень1" in the 65 pixels of Label3); wider faces such as
// DejaVu Sans cut it.
QFont layoutFont(int pixelSize) {
  QFont font(QStringLiteral("Nimbus Sans"));
  // If the named face is not installed, the hint steers Qt's font matching to another sans serif.
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels does not change with the screen's resolution, which keeps captions in step
  // with the layout's pixel widths.
  font.setPixelSize(pixelSize);
  return font;
}

// The width a caption takes: its advance, or its ink where a glyph reaches
// past the advance.
int captionWidth(const QLabel* label) {
  const QFontMetrics metrics = label->fontMetrics();
  // QRect::right() is the last column inside the rectangle, hence the + 1: with an advance of 40
  // and ink up to column 41 the width is 42.
  return std::max(metrics.horizontalAdvance(label->text()), metrics.boundingRect(label->text()).right() + 1);
}

// Places a control given in the layout's coordinates (relative to the client
// area at the stored scroll position).
void place(QWidget* control, int left, int top, int width, int height) {
  // A layout top of -145 becomes 16 in the content, and scrolling by 161 shows it at -145 again.
  control->setGeometry(left, top + storedScrollPosition, width, height);
}

}  // namespace

// The order of the steps matters: the window font comes before the labels that are measured with
// it, the controls before the tab order and the handlers that refer to them, and the texts before
// the handlers. Widgets are created with a Qt parent that deletes them, so the members are plain
// pointers.
TForm1::TForm1() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  move(194, 166);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, clBtnFace());
  colours.setColor(QPalette::WindowText, clInfoText());
  colours.setColor(QPalette::Text, clInfoText());
  colours.setColor(QPalette::ButtonText, clInfoText());
  setPalette(colours);
  // Label9 sets no font of its own, so its caption is measured in this one.
  setFont(layoutFont(13));
  QWidget* client = Content();

  MainMenu1 = new platform::TMainMenu(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  // Top-level entries come from AddItem(), and their items take the entry as parent. N7 and N8
  // thus belong to file1 although they are created after N5.
  file1 = MainMenu1->AddItem(QStringLiteral("file"), QStringLiteral("file1"));
  N1 = new platform::TMenuItem(file1, QStringLiteral("открыть"), QStringLiteral("N1"));
  N2 = new platform::TMenuItem(file1, QStringLiteral("записать"), QStringLiteral("N2"));
  N3 = new platform::TMenuItem(file1, QStringLiteral("записать настройки"), QStringLiteral("N3"));
  N4 = new platform::TMenuItem(file1, QStringLiteral("открыть настройки"), QStringLiteral("N4"));
  N5 = MainMenu1->AddItem(QStringLiteral("уровни"), QStringLiteral("N5"));
  N6 = new platform::TMenuItem(N5, QStringLiteral("авто"), QStringLiteral("N6"));
  N7 = new platform::TMenuItem(file1, QStringLiteral("открыть скан"), QStringLiteral("N7"));
  N8 = new platform::TMenuItem(file1, QStringLiteral("записать ч/б"), QStringLiteral("N8"));
  SetMenu(MainMenu1);

  // Pictures and labels, in the creation order that stacks later ones above
  // earlier ones.
  auto makeImage = [&](const char* name, int left, int top) {
    auto* image = new platform::TImage(client);
    image->setObjectName(QString::fromLatin1(name));
    place(image, left, top, 329, 297);
    return image;
  };
  struct LabelStyle {
    bool ownBackground;  // clSkyBlue, or else the window's colour
    int fontPixels;      // 0: the window's font
    QColor textColour;
  };
  // Labels size themselves to their caption, as the layout's stored widths
  // did for the font it was made with; the stored height stays.
  auto makeLabel = [&](const char* name, int left, int top, int height, const char* caption,
                       const LabelStyle& style) {
    auto* label = new platform::TLabel(client);
    label->setObjectName(QString::fromLatin1(name));
    label->setText(QString::fromUtf8(caption));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (style.ownBackground) label->SetBackground(clSkyBlue);
    if (style.fontPixels != 0) {
      // The font must be set before place() below, because captionWidth() reads the label's
      // current metrics.
      label->setFont(layoutFont(style.fontPixels));
      label->SetTextColour(style.textColour);
    }
    place(label, left, top, captionWidth(label), height);
    return label;
  };
  const LabelStyle skyInfoText20{true, 20, clInfoText()};
  const LabelStyle skyWindowText20{true, 20, clWindowText()};
  const LabelStyle skyInfoBk13{true, 13, clInfoBk()};
  const LabelStyle plainInfoText17{false, 17, clInfoText()};

  Image1 = makeImage("Image1", 8, -145);
  Image2 = makeImage("Image2", 352, -145);
  Label1 = makeLabel("Label1", 96, 239, 25, " y2", skyWindowText20);
  Label2 = makeLabel("Label2", 96, 215, 25, " x2", skyWindowText20);
  Label3 = makeLabel("Label3", 16, 191, 16, " уровень1", {true, 13, clWindowText()});
  Label4 = makeLabel("Label4", 608, 367, 16, "версия5", {false, 13, clRedText()});
  Label6 = makeLabel("Label6", 592, 191, 16, "процент", skyInfoBk13);
  Label8 = makeLabel("Label8", 104, 191, 16, " уровень2", {true, 13, clInfoText()});
  Label9 = makeLabel("Label9", 592, 207, 16, " x0.1", {true, 0, {}});
  // Same place and size as Image2, and created later, so it covers the work pane when shown. It
  // also lies above the labels made so far and below those that follow.
  Image3 = makeImage("Image3", 352, -145);
  // Takes references to both panes, so it can be made only now that they exist. The callback lets
  // the form recompute its scroll range.
  viewPictures_ = std::make_unique<platform::PaneCopyPictures>(*Image2, *Image3, [this] { UpdateScrollRange(); });
  // An explicit hide keeps the pane hidden when the form itself is shown; Button2Click() later
  // toggles it.
  Image3->hide();
  Label11 = makeLabel("Label11", 16, 216, 25, " x1", skyInfoText20);
  Label12 = makeLabel("Label12", 16, 240, 25, " y1", skyInfoText20);
  Label13 = makeLabel("Label13", 24, 273, 16, "координаты  области", skyInfoBk13);
  Label14 = makeLabel("Label14", 512, 169, 20, "x", plainInfoText17);
  Label15 = makeLabel("Label15", 512, 193, 20, "y", plainInfoText17);
  Label16 = makeLabel("Label16", 512, 217, 16, "картинка", skyInfoBk13);

  // Fields, buttons and the memo: above every picture and label.
  std::vector<std::pair<int, QWidget*>> focusOrder;
  auto makeEdit = [&](const char* name, int left, int top, int width, const char* text, int tab) {
    auto* edit = new platform::TEdit(client);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetText(QString::fromUtf8(text));
    place(edit, left, top, width, 24);
    // Creation order is not tab order, so each control is noted with its position and the chain is
    // built once all of them exist.
    focusOrder.emplace_back(tab, edit);
    return edit;
  };
  auto makeButton = [&](const char* name, int left, int top, int width, const char* caption, int tab) {
    auto* button = new platform::TButton(client);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(caption));
    place(button, left, top, width, 17);
    focusOrder.emplace_back(tab, button);
    return button;
  };

  using segmentation::Field;
  using segmentation::initialText;
  Edit1 = makeEdit("Edit1", 128, 215, 41, initialText(Field::X2), 0);
  Edit2 = makeEdit("Edit2", 128, 239, 41, initialText(Field::Y2), 1);
  Edit3 = makeEdit("Edit3", 16, 167, 65, initialText(Field::Level1), 2);
  Button3 = makeButton("Button3", 16, 295, 73, "уровень", 3);
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) {
      const GridPlace& cell = gridPlace(row, column);
      // Stores the new field in the member that the table names, which is what gridField() reads
      // from then on.
      this->*cell.field = makeEdit(cell.name, gridFieldLeft(column), levelGrid[row - 1].top, cell.width,
                                   segmentation::initialCellText, gridTabPosition(row, column));
    }
  }
  Edit13 = makeEdit("Edit13", 584, 271, 65, initialText(Field::LargestCount), 13);
  // Hidden but still needed: commandControls() hands out Edit13 as LargestCount and Edit16 as
  // Limit, so the commands read and write them like visible fields.
  Edit13->hide();
  Edit14 = makeEdit("Edit14", 592, 167, 47, initialText(Field::PerMille), 14);
  Edit15 = makeEdit("Edit15", 104, 167, 65, initialText(Field::Level2), 15);
  Edit16 = makeEdit("Edit16", 496, 271, 65, initialText(Field::Limit), 16);
  Edit16->hide();
  Button2 = makeButton("Button2", 96, 295, 73, "просмотр", 17);
  Edit89 = makeEdit("Edit89", 46, 216, 41, initialText(Field::X1), 90);
  Edit90 = makeEdit("Edit90", 46, 240, 41, initialText(Field::Y1), 91);
  Edit91 = makeEdit("Edit91", 528, 169, 41, segmentation::initialViewX, 92);
  Edit92 = makeEdit("Edit92", 528, 193, 41, segmentation::initialViewY, 93);
  Button5 = makeButton("Button5", 592, 233, 33, "ч/б", 94);
  Button6 = makeButton("Button6", 512, 233, 65, "сдвиг", 95);
  Memo1 = new platform::TMemo(client);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setPlainText(QStringLiteral("сайт:\nexample.org"));
  // Like the stored memo: no scroll bars, and the two lines fit its height.
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->document()->setDocumentMargin(1);
  place(Memo1, 512, 265, 121, 40);
  focusOrder.emplace_back(96, Memo1);

  // The positions 0 to 96 each occur once, so comparing them alone gives a definite order. Without
  // the sort, grid rows 2 to 9 (from 18) would come before Edit13 (13), which is created after
  // them.
  std::sort(focusOrder.begin(), focusOrder.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // setTabOrder() links two widgets at a time, so each control is joined to its predecessor,
  // starting with the second.
  for (std::size_t i = 1; i < focusOrder.size(); ++i) {
    QWidget::setTabOrder(focusOrder[i - 1].second, focusOrder[i].second);
  }

  // Handlers are bound last, so the stored texts above run none.
  N1->OnClick = [this] { N1Click(N1); };
  N2->OnClick = [this] { N2Click(N2); };
  Button3->OnClick = [this] { Button3Click(Button3); };
  Edit3->OnChange = [this] { Edit3Change(Edit3); };
  Button2->OnClick = [this] { Button2Click(Button2); };
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) {
      // row and column are captured by value, so each field keeps reporting its own cell after the
      // loops have moved on.
      gridField(row, column)->OnChange = [this, row, column] { gridChange(row, column); };
    }
  }
  Button5->OnClick = [this] { Button5Click(Button5); };
  Button6->OnClick = [this] { Button6Click(Button6); };
  N3->OnClick = [this] { N3Click(N3); };
  N4->OnClick = [this] { N4Click(N4); };
  N6->OnClick = [this] { N6Click(N6); };
  N7->OnClick = [this] { N7Click(N7); };
  N8->OnClick = [this] { N8Click(N8); };

  // The size comes first, so that the scroll position applies to content of its full height.
  SetContentSize(contentWidth, contentHeight);
  SetVertScrollPosition(storedScrollPosition);
}

// Returns the member's current value, so it is meaningful only after the constructor has created
// the grid.
platform::TEdit* TForm1::gridField(int row, int column) const { return this->*gridPlace(row, column).field; }

// Gathers the controls afresh on each call. The pointers do not own the widgets and are good only
// as long as this form lives.
WindowControls TForm1::commandControls() {
  using segmentation::Field;
  // Designated initialisers must follow the order in which WindowControls declares its members.
  // The two arrays start out null and are filled below.
  WindowControls window{.form = this,
                        .fields = {},
                        .grid = {},
                        .armedFlag = Button3,
                        .objectColour = Button5,
                        .source = Image1,
                        .work = Image2,
                        .view = Image3,
                        .viewCopy = viewCopy()};
  // Pairing each role with its widget by name keeps the result independent of the order of this
  // list. A role left out would leave a null pointer that FormControls dereferences.
  const std::pair<Field, platform::TEdit*> fields[] = {
      {Field::X1, Edit89},       {Field::Y1, Edit90},           {Field::X2, Edit1},
      {Field::Y2, Edit2},        {Field::Level1, Edit3},        {Field::Level2, Edit15},
      {Field::PerMille, Edit14}, {Field::LargestCount, Edit13}, {Field::Limit, Edit16}};
  // The enumerator's value is the index, the same rule by which FormControls looks a field up, so
  // it must stay below 9.
  for (const auto& [field, edit] : fields) window.fields[static_cast<std::size_t>(field)] = edit;
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) window.grid[row - 1][column - 1] = gridField(row, column);
  }
  return window;
}

// Overrides the sizes that the constructor measured from the font, so these labels have the same
// extent whatever face was found. Only the listed dimensions change.
void applyStartupSizes(TForm1& form) {
  // Each helper passes the control's other dimension back unchanged, so widths and heights can be
  // set in any order.
  auto setWidth = [](QWidget* control, int width) { control->resize(width, control->height()); };
  auto setHeight = [](QWidget* control, int height) { control->resize(control->width(), height); };
  setWidth(form.Label1, 33);
  setWidth(form.Label2, 33);
  setWidth(form.Label3, 65);
  setWidth(form.Label11, 33);
  setWidth(form.Label12, 33);
  setHeight(form.Label11, 23);
  setHeight(form.Label12, 23);
  setHeight(form.Label1, 23);
  setHeight(form.Label2, 23);
  // Keeps the label's horizontal position and sets only its top, counted from the visible area.
  // With the form scrolled by 161, 240 is content row 401, where the constructor put it; at
  // another scroll position the label would move, so this belongs before any scrolling.
  form.PlaceControl(form.Label12, form.ClientPos(form.Label12).x(), 240);
  setWidth(form.Button6, 61);
}
