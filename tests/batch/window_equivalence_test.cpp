// The batch's result for a picture is the file the window saves after the
// same steps: open, the settings replayed over its controls, save.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <set>

#include "batch/batch_form.h"
#include "scan_picture.h"
#include "settings/replay.h"
#include "window/form_controls.h"
#include "window_fixture.h"

namespace {

using settings::GridTexts;
using settings::GridUse;
using settings::Settings;

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Level 150 everywhere, the right column at 120 and one corner cell retuned by hand.
GridTexts retunedGrid() {
  GridTexts grid;
  for (auto& row : grid) row.fill("150");
  for (auto& row : grid) row[8] = "120";
  grid[0][0] = "60";
  grid[4][4] = " 200";
  return grid;
}

Settings weakCells() {
  Settings s;
  s.level1 = "150";
  s.perMille = "300";
  s.grid = retunedGrid();
  return s;
}

struct Case {
  const char* name;
  int width;
  int height;
  Settings settings;
  GridUse grid;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
  Settings white = weakCells();
  white.objectColour = 255;

  Settings region = weakCells();  // cells of 11 x 9 pixels and strips of 4 beside them
  region.x1 = "3";
  region.y1 = "2";
  region.x2 = "105";
  region.y2 = "86";

  Settings offPicture = weakCells();
  offPicture.x1 = "-5";
  offPicture.y1 = "0";
  offPicture.x2 = "400";
  offPicture.y2 = "$12C";

  Settings texts;  // texts read by the window's number rule
  texts.level1 = " 120";
  texts.level2 = "$50";
  texts.perMille = "x64";
  texts.objectColour = 0;

  Settings levelOnly;  // level 2 follows level 1
  levelOnly.level1 = "100";

  return {
      {"weak_cells_fixed_grid", 120, 90, weakCells(), GridUse::Fixed},
      {"weak_cells_auto_grid", 120, 90, weakCells(), GridUse::Auto},
      {"white_objects_fixed_grid", 97, 61, white, GridUse::Fixed},
      {"white_objects_auto_grid", 97, 61, white, GridUse::Auto},
      {"remainder_strips", 130, 100, region, GridUse::Fixed},
      {"region_off_the_picture", 120, 90, offPicture, GridUse::Fixed},
      {"field_texts_as_typed", 64, 50, texts, GridUse::Auto},
      {"level_one_only", 40, 30, levelOnly, GridUse::Fixed},
      // --grid otsu against "авто" in the window.
      {"automatic_levels", 120, 90, weakCells(), GridUse::Otsu},
      {"automatic_levels_white_objects", 97, 61, white, GridUse::Otsu},
      {"automatic_levels_remainder_strips", 130, 100, region, GridUse::Otsu},
      {"automatic_levels_region_off_the_picture", 120, 90, offPicture, GridUse::Otsu},
  };
}

class WindowEquivalence : public WindowTest, public ::testing::WithParamInterface<Case> {
 protected:
  // The case's scan: automatic levels need something like text to find.
  static QImage casePicture(const Case& c) {
    return c.grid == GridUse::Otsu ? batch_test::inkedScanPicture(c.width, c.height)
                                   : batch_test::scanPicture(c.width, c.height);
  }
  // What a person does in the window once the picture is open: the settings'
  // fields, then the analysis the case asks for.
  void analyse(const Case& c) {
    FormControls controls(form->commandControls());
    settings::applyFields(controls, c.settings);
    if (c.grid == GridUse::Otsu) {
      if (c.settings.objectColour && *c.settings.objectColour != form->Button5->Tag) click(QStringLiteral("Button5"));
      chooseMenu(QStringLiteral("N6"));
    } else {
      settings::applyAnalysis(controls, c.settings, c.grid);
    }
  }
};

TEST_P(WindowEquivalence, BatchWritesTheFileTheWindowSaves) {
  const Case& c = GetParam();
  const QString input = writeBitmap(QStringLiteral("scan.bmp"), casePicture(c));

  open(input);
  analyse(c);
  FormControls controls(form->commandControls());
  const QString byWindow = path(QStringLiteral("window.bmp"));
  save(byWindow);
  ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
  if (c.grid == GridUse::Auto) {
    // The second pass ran: some cell kept level 2.
    const std::string level2 = controls.text(segmentation::Field::Level2);
    bool weak = false;
    for (int row = 1; row <= 9; ++row) {
      for (int column = 1; column <= 9; ++column) weak = weak || controls.cellText(row, column) == level2;
    }
    EXPECT_TRUE(weak);
  }
  if (c.grid == GridUse::Otsu) {
    // The batch's form ends with the window's levels, and they differ from cell to cell.
    batch::BatchForm batchForm;
    batch::BatchInput batchInput(QFile::encodeName(input).toStdString());
    batchForm.open(batchInput);
    settings::applyFields(batchForm, c.settings);
    settings::applyAnalysis(batchForm, c.settings, c.grid);
    std::set<std::string> levels;
    for (int row = 1; row <= 9; ++row) {
      for (int column = 1; column <= 9; ++column) {
        EXPECT_EQ(batchForm.cellText(row, column), controls.cellText(row, column)) << row << ", " << column;
        levels.insert(controls.cellText(row, column));
      }
    }
    EXPECT_GT(levels.size(), 1u);
  }

  const QString byBatch = path(QStringLiteral("batch.bmp"));
  batch::BatchInput opened(QFile::encodeName(input).toStdString());
  ASSERT_EQ(batch::processPicture(opened, 0, batch::ResultFormat::Bmp, QFile::encodeName(byBatch).toStdString(), c.settings,
                                  {c.grid}, platform::Existing::Keep, std::atomic<bool>{false}),
            batch::Done::Written);

  const QByteArray expected = fileBytes(byWindow);
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(fileBytes(byBatch), expected);
  // Not the picture as opened: the region was binarized.
  EXPECT_NE(QImage(byWindow).convertToFormat(QImage::Format_RGB32), QImage(input).convertToFormat(QImage::Format_RGB32));
}

// The same for 1-bit results: the batch, reading the pixels from a PNG scan,
// writes the TIFF and PNG files that the window saves from a BMP of them.
TEST_P(WindowEquivalence, BatchWritesTheBlackAndWhiteFilesTheWindowSaves) {
  const Case& c = GetParam();
  const QImage picture = casePicture(c);
  const QString bitmap = writeBitmap(QStringLiteral("scan.bmp"), picture);
  const QString png = path(QStringLiteral("scan.png"));
  ASSERT_TRUE(picture.save(png, "PNG"));

  open(bitmap);
  analyse(c);
  for (const char* extension : {".tif", ".png"}) {
    SCOPED_TRACE(extension);
    const QString byWindow = path(QStringLiteral("window") + QLatin1String(extension));
    dialogAnswers.push_back(byWindow);
    chooseMenu(QStringLiteral("N8"));
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();

    const QString byBatch = path(QStringLiteral("batch") + QLatin1String(extension));
    const batch::ResultFormat format = extension == std::string(".tif") ? batch::ResultFormat::Tiff : batch::ResultFormat::Png;
    batch::BatchInput opened(QFile::encodeName(png).toStdString());
    ASSERT_EQ(batch::processPicture(opened, -1, format, QFile::encodeName(byBatch).toStdString(), c.settings, {c.grid},
                                    platform::Existing::Keep, std::atomic<bool>{false}),
              batch::Done::Written);
    const QByteArray expected = fileBytes(byWindow);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(fileBytes(byBatch), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowEquivalence, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An icon is refused whatever the region, an empty one included, and nothing
// is written: before its content is read, since it cannot be binarized.
TEST(BatchPicture, NotABitmapIsRefusedWhateverTheRegion) {
  QTemporaryDir folder;
  const QString icon = folder.filePath(QStringLiteral("picture.ico"));
  QImage picture(16, 16, QImage::Format_ARGB32);
  picture.fill(QColor(200, 40, 40));
  ASSERT_TRUE(picture.save(icon, "ICO"));
  for (const char* x2 : {"16", "0"}) {
    Settings s;
    s.x2 = x2;
    const QString output = folder.filePath(QStringLiteral("out.bmp"));
    try {
      batch::BatchInput opened(QFile::encodeName(icon).toStdString());
      batch::processPicture(opened, 0, batch::ResultFormat::Bmp, QFile::encodeName(output).toStdString(), s,
                            {GridUse::Fixed}, platform::Existing::Keep, std::atomic<bool>{false});
      ADD_FAILURE() << "no error with x2 " << x2;
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), "Can only modify an image if it contains a bitmap") << "x2 " << x2;
    }
    EXPECT_FALSE(QFile::exists(output));
  }
}

}  // namespace
