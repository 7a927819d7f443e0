// The file menu's settings items: saving the tuned fields, grid, object colour
// and view position as JSON, and opening them again as a replay of the steps
// a person takes by hand.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <map>

#include "settings/settings_file.h"
#include "window_fixture.h"

namespace {

// A file that cannot be opened reads as empty, which parseSettings or a comparison with the
// expected content then has to turn into a failure.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything a settings command may change: every field's text, the two Tags
// and the three pictures.
struct WindowState {
  // Keyed by the control's object name, so states taken from two different windows can be compared
  // field by field.
  std::map<QString, QString> texts;
  std::int32_t armed = 0;
  std::int32_t colour = 0;
  platform::GraphicKind workKind = platform::GraphicKind::None;
  QImage source, work, view;
};

// Gives an empty string when the states agree, so tests compare the result with "" and a failure
// prints the whole list of differences. The names come from the expected state; a field that the
// actual one lacks counts as empty text.
std::string differences(const WindowState& expected, const WindowState& actual) {
  std::string found;
  for (const auto& [name, text] : expected.texts) {
    const QString now = actual.texts.count(name) != 0 ? actual.texts.at(name) : QString();
    if (now != text) found += name.toStdString() + " is \"" + now.toStdString() + "\", not \"" + text.toStdString() + "\"; ";
  }
  if (actual.armed != expected.armed) found += "armed flag " + std::to_string(actual.armed) + "; ";
  if (actual.colour != expected.colour) found += "object colour " + std::to_string(actual.colour) + "; ";
  if (actual.workKind != expected.workKind) found += "work picture of another kind; ";
  // The first tuple spells out its type and the two bare lists take it over. Pointers keep the
  // images from being copied into the list.
  for (const auto& [label, want, got] : {std::tuple{"source", &expected.source, &actual.source},
                                         {"work", &expected.work, &actual.work},
                                         {"view", &expected.view, &actual.view}}) {
    const std::string difference = firstDifference(*want, *got);
    if (!difference.empty()) found += std::string(label) + ": " + difference + "; ";
  }
  return found;
}

// The same level in all cells, indexed from 0: cell (row, column) is at [row - 1][column - 1].
settings::GridTexts uniformGrid(const char* level) {
  settings::GridTexts grid;
  for (auto& row : grid) row.fill(level);
  return grid;
}

}  // namespace

// Starts each test with page.bmp already open, so dialogRequests holds one entry, from that
// opening, before the test body runs.
class SettingsTest : public WindowTest {
 protected:
  // Cells start at pixel 1, so nine of them cover columns 1 to 36 and rows 1 to 27; column 0, row
  // 0 and what lies beyond belong to no cell.
  static constexpr int width = 40, height = 31;  // cells of 4 x 3, remainder strips beyond

  void SetUp() override {
    // The base set-up comes first, because opening the picture needs its window and its folder.
    WindowTest::SetUp();
    picture = writeBitmap(QStringLiteral("page.bmp"), fixturePicture(width, height));
    open(picture);
    ASSERT_TRUE(errors.empty());
  }

  void saveSettings(const QString& chosen) {
    dialogAnswers.push_back(chosen);
    chooseMenu(QStringLiteral("N3"));
  }
  void openSettings(const QString& chosen) {
    dialogAnswers.push_back(chosen);
    chooseMenu(QStringLiteral("N4"));
  }
  // Written by the program's own formatter, so a test only sets the values it is about and leaves
  // the optional ones unset.
  QString writeSettings(const QString& name, const settings::Settings& values) const {
    return writeBytes(name, QByteArray::fromStdString(settings::formatSettings(values)));
  }

  // A new window, as at start, with the same picture opened.
  void restart() {
    // The new window is built before the old one is destroyed, so for a moment both exist. Only
    // the window is new: the folder, recorded errors, dialog requests and answers carry over.
    form = std::make_unique<TForm1>();
    applyStartupSizes(*form);
    form->show();
    // Waits up to 30000 ms; if the window does not show, the picture is not opened.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), 30000));
    open(picture);
  }

  // The pictures are taken as renderings, which also works when a pane holds an icon rather than a
  // bitmap.
  WindowState state() const {
    WindowState now;
    for (const platform::TEdit* edit : form->findChildren<platform::TEdit*>()) now.texts[edit->objectName()] = edit->Text();
    now.armed = form->Button3->Tag;
    now.colour = form->Button5->Tag;
    now.workKind = form->Image2->Picture().Kind();
    now.source = form->Image1->Picture().Rendering();
    now.work = form->Image2->Picture().Rendering();
    now.view = form->Image3->Picture().Rendering();
    return now;
  }

  // Tunes the page by hand: region, levels, white objects, an analysis, one
  // cell retuned and the view moved.
  void tuneByHand() {
    type(QStringLiteral("Edit89"), QStringLiteral("3"));
    // The leading space here and the $ form below must come back from the file exactly as typed,
    // not as tidied numbers.
    type(QStringLiteral("Edit90"), QStringLiteral(" 2"));
    type(QStringLiteral("Edit1"), QStringLiteral("38"));
    type(QStringLiteral("Edit2"), QStringLiteral("$1D"));
    type(QStringLiteral("Edit14"), QStringLiteral("450"));
    type(QStringLiteral("Edit3"), QStringLiteral("140"));
    // Typed after level 1, whose handler overwrites this field; the other way round the 95 would
    // be lost.
    type(QStringLiteral("Edit15"), QStringLiteral("95"));
    click(QStringLiteral("Button5"));
    click(QStringLiteral("Button3"));
    // Edit30 is cell (3, 5). It is typed after the analysis, which fills the grid and arms the
    // cell edits; done earlier, the 20 would be overwritten.
    type(QStringLiteral("Edit30"), QStringLiteral("20"));
    type(QStringLiteral("Edit91"), QStringLiteral("300"));
    type(QStringLiteral("Edit92"), QStringLiteral("-120"));
  }

  QString picture;
};

// Tunes and saves, checks the file's values one by one, then opens the file in a new window and
// expects the fields, Tags and pictures of the tuned one.
TEST_F(SettingsTest, SavedSettingsOpenedInAFreshWindowGiveTheSameWindow) {
  tuneByHand();
  ASSERT_TRUE(errors.empty());
  const WindowState tuned = state();
  saveSettings(path(QStringLiteral("page1")));
  ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
  // One request comes from opening the picture in SetUp, the other from this save.
  ASSERT_EQ(dialogRequests.size(), 2u);
  EXPECT_TRUE(dialogRequests[1].save);
  EXPECT_EQ(dialogRequests[1].filters, QStringList{QStringLiteral("Settings (*.json)")});
  EXPECT_EQ(differences(tuned, state()), "") << "saving changes nothing in the window";

  const settings::Settings saved = settings::parseSettings(fileBytes(path(QStringLiteral("page1.json"))).toStdString());
  EXPECT_EQ(saved.y1, " 2");
  EXPECT_EQ(saved.y2, "$1D");
  EXPECT_EQ(saved.viewX, "300");
  EXPECT_EQ(saved.viewY, "-120");
  // One click on Button5 has turned the colour from 0 to 255.
  EXPECT_EQ(saved.objectColour, 255);
  ASSERT_TRUE(saved.grid.has_value());
  // Indexes count from 0, so [2][4] is the cell (3, 5) that was retuned by hand.
  EXPECT_EQ((*saved.grid)[2][4], "20");
  EXPECT_EQ(saved.pictureWidth, width);
  EXPECT_EQ(saved.pictureHeight, height);

  restart();
  // The fresh window has to differ first, or the match at the end would prove nothing.
  ASSERT_NE(differences(tuned, state()), "");
  openSettings(path(QStringLiteral("page1.json")));
  ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
  EXPECT_FALSE(dialogRequests.back().save);
  EXPECT_EQ(dialogRequests.back().filters, QStringList{QStringLiteral("Settings (*.json)")});
  EXPECT_EQ(differences(tuned, state()), "");
}

// The refused files that are valid JSON set x1 to "5" where the tuned window shows "3", so
// applying even the first value before the check ends would show up as a difference.
TEST_F(SettingsTest, ARefusedFileChangesNothing) {
  tuneByHand();
  const WindowState before = state();
  struct Case {
    const char* file;
    QByteArray content;  // nothing written when null
    QString message;     // the start of what the error box shows
  };
  // The size case is 2 << 20 = 2097152 spaces, refused for its length before its content matters.
  const Case cases[] = {
      {"broken.json", "{\"format\": \"morvask55-settings\", \"version\": 1,", "Settings are not valid JSON"},
      {"other.json", "{\"format\": \"other\", \"version\": 1, \"x1\": \"5\"}", "\"format\""},
      {"newer.json", "{\"format\": \"morvask55-settings\", \"version\": 2, \"x1\": \"5\"}", "\"version\""},
      {"short.json", "{\"format\": \"morvask55-settings\", \"version\": 1, \"x1\": \"5\", \"grid\": [[\"1\"]]}",
       "\"grid\""},
      {"colour.json", "{\"format\": \"morvask55-settings\", \"version\": 1, \"x1\": \"5\", \"object_colour\": 1}",
       "\"object_colour\""},
      {"huge.json", QByteArray(2 << 20, ' '), QStringLiteral("File \"%1\" is too large to read.").arg(path(QStringLiteral("huge.json")))},
      {"missing.json", QByteArray(), QStringLiteral("Cannot open file \"%1\". ").arg(path(QStringLiteral("missing.json")))},
      {"folder.json", QByteArray(), QStringLiteral("Cannot open file \"%1\". ").arg(path(QStringLiteral("folder.json")))},
  };
  // A folder under the chosen name exists but cannot be opened as a file, unlike missing.json,
  // which does not exist at all.
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.json")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    errors.clear();
    // Tests for null, not for empty: a default QByteArray means that nothing is to be written.
    const QString file = c.content.isNull() ? path(QString::fromLatin1(c.file)) : writeBytes(QString::fromLatin1(c.file), c.content);
    openSettings(file);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith(c.message)) << errors[0].text.toStdString();
    EXPECT_EQ(differences(before, state()), "");
  }
}

// The ending is compared without regard to case and only at the very end of the name, so
// dotted.json.txt still gets .json added.
TEST_F(SettingsTest, SavedNameGetsTheExtensionOnlyWhenMissing) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  for (const Case& c : {Case{"plain", "plain.json"}, Case{"kept.json", "kept.json"}, Case{"UPPER.JSON", "UPPER.JSON"},
                        Case{"mixed.Json", "mixed.Json"}, Case{"dotted.json.txt", "dotted.json.txt.json"}}) {
    SCOPED_TRACE(c.chosen);
    saveSettings(path(QString::fromLatin1(c.chosen)));
    EXPECT_TRUE(errors.empty());
    const QString written = path(QString::fromLatin1(c.written));
    // 40 is the picture's width, which opening it put into the field saved as x2.
    EXPECT_EQ(settings::parseSettings(fileBytes(written).toStdString()).x2, std::string("40"));
    EXPECT_FALSE(QFileInfo::exists(written + ".json"));
  }
  EXPECT_TRUE(replaceQuestions.empty());
}

TEST_F(SettingsTest, ReplacingAnExistingFileAsksFirstAndNoKeepsIt) {
  const QString target = writeBytes(QStringLiteral("old.json"), QByteArray("earlier content"));
  replaceAnswer = false;
  saveSettings(path(QStringLiteral("old")));
  ASSERT_EQ(replaceQuestions.size(), 1u);
  // The question names old.json although "old" was chosen, so the extension is added before the
  // check for an existing file.
  EXPECT_EQ(replaceQuestions[0], target);
  EXPECT_EQ(fileBytes(target), QByteArray("earlier content"));

  replaceAnswer = true;
  saveSettings(target);
  EXPECT_EQ(replaceQuestions.size(), 2u);
  EXPECT_EQ(settings::parseSettings(fileBytes(target).toStdString()).x2, std::string("40"));
  EXPECT_TRUE(errors.empty());
  // Hidden files are listed too, so a temporary one with a leading dot would be noticed.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"old.json", "page.bmp"}))
      << "no temporary file left beside it";

  // An empty optional is a cancelled dialog.
  dialogAnswers.push_back(std::nullopt);
  chooseMenu(QStringLiteral("N3"));
  EXPECT_EQ(replaceQuestions.size(), 2u) << "a cancelled dialog asks nothing";
}

TEST_F(SettingsTest, SavingIntoAMissingFolderShowsTheCreateError) {
  const QString target = path(QStringLiteral("no/such/folder/s.json"));
  saveSettings(target);
  ASSERT_EQ(errors.size(), 1u);
  // The message names the full path; the reason after it is left unchecked.
  EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(target)))
      << errors[0].text.toStdString();
}

// Setting level 1 to 200 makes its handler write 160 into level 2. The replay therefore has to set
// level 2 afterwards: 77 from the file must stand, and without a value the handler's 160 stays.
TEST_F(SettingsTest, LevelTwoFromTheFileWinsOverLevelOnesHandler) {
  struct Case {
    const char* name;
    std::optional<std::string> level2;
    const char* shown;
  };
  for (const Case& c : {Case{"with level 2", "77", "77"}, Case{"without level 2", std::nullopt, "160"}}) {
    SCOPED_TRACE(c.name);
    restart();
    settings::Settings values;
    values.level1 = "200";
    values.level2 = c.level2;
    openSettings(writeSettings(QStringLiteral("levels.json"), values));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(text("Edit3"), "200");
    EXPECT_EQ(text("Edit15"), c.shown);
  }
}

// Button5 flips its Tag between 0 and 255, so the replay must compare before it clicks. With 255
// in both window and file, a blind click would end at 0.
TEST_F(SettingsTest, ObjectColourIsToggledOnlyWhenItDiffers) {
  struct Case {
    const char* name;
    bool whiteBefore;
    std::optional<std::int32_t> inFile;
    std::int32_t after;
  };
  for (const Case& c : {Case{"black to white", false, 255, 255}, Case{"white stays white", true, 255, 255},
                        Case{"white to black", true, 0, 0}, Case{"black stays black", false, 0, 0},
                        Case{"absent keeps white", true, std::nullopt, 255}}) {
    SCOPED_TRACE(c.name);
    // A new window puts the Tag back to 0, so a case does not start from the colour the previous
    // one left.
    restart();
    if (c.whiteBefore) click(QStringLiteral("Button5"));
    settings::Settings values;
    values.objectColour = c.inFile;
    openSettings(writeSettings(QStringLiteral("colour.json"), values));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->Button5->Tag, c.after);
    EXPECT_EQ(form->Button3->Tag, 1) << "the analysis ran";
  }
}

// The analysis leaves the region framed in the view picture; an armed cell
// edit copies the work picture over it. So the frame shows whether any cell
// edit ran.
TEST_F(SettingsTest, CellEditsRunOnlyWhereTheGridDiffersFromTheAnalysis) {
  type(QStringLiteral("Edit3"), QStringLiteral("150"));
  click(QStringLiteral("Button3"));
  const WindowState analysed = state();
  // If the two pictures were already equal here, the frame could not tell whether a cell edit ran.
  ASSERT_NE(firstDifference(analysed.work, analysed.view), "") << "the view is framed";
  settings::Settings values;
  values.level1 = "150";
  // The zeros only give the optional a grid to index; the loop replaces all 81 with the levels the
  // analysis chose.
  values.grid = uniformGrid("0");
  for (int row = 1; row <= 9; ++row) {
    for (int column = 1; column <= 9; ++column) {
      (*values.grid)[row - 1][column - 1] = gridField(row, column)->Text().toStdString();
    }
  }

  restart();
  openSettings(writeSettings(QStringLiteral("same.json"), values));
  EXPECT_EQ(differences(analysed, state()), "") << "no cell edit: the frame stays";

  (*values.grid)[3][6] = "0";  // cell (4, 7): columns 25..28, rows 10..12
  // Restarted again, so that the single changed cell is replayed over a fresh analysis.
  restart();
  openSettings(writeSettings(QStringLiteral("one.json"), values));
  EXPECT_TRUE(errors.empty());
  // At level 0 all pixels of the cell count as object, so its 4 x 3 = 12 pixels turn black while
  // the rest stays as analysed.
  QImage expected = analysed.work;
  for (int y = 10; y <= 12; ++y) {
    for (int x = 25; x <= 28; ++x) expected.setPixel(x, y, qRgb(0, 0, 0));
  }
  EXPECT_EQ(firstDifference(expected, form->Image2->Picture().Bitmap()), "");
  EXPECT_EQ(firstDifference(expected, form->Image3->Picture().Bitmap()), "") << "the edit copied the work picture";
}

// Values are set on both sides of the failing step: x1, the view position and the colour come
// before the analysis, the grid after it.
TEST_F(SettingsTest, AnIconEndsTheReplayAtTheAnalysisWithItsError) {
  open(writeIcon(QStringLiteral("sign.ico")));
  const QString gridBefore = gridField(2, 2)->Text();
  settings::Settings values;
  values.x1 = "4";
  values.viewX = "210";
  values.objectColour = 255;
  values.grid = uniformGrid("90");
  openSettings(writeSettings(QStringLiteral("s.json"), values));
  // Exactly one error: the replay stops at the failure instead of going on to raise more.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, QStringLiteral("Can only modify an image if it contains a bitmap."));
  EXPECT_EQ(text("Edit89"), "4") << "the steps before the failing one stay done";
  EXPECT_EQ(text("Edit91"), "210");
  EXPECT_EQ(form->Button5->Tag, 255);
  // Had the grid been replayed, this cell would show 90.
  EXPECT_EQ(gridField(2, 2)->Text(), gridBefore) << "nothing after the failing step runs";
  EXPECT_EQ(form->Button3->Tag, 0);
}
