// The batch's finer grids: the analysis and the automatic levels on N x N
// cells, checked pixel by pixel against the rules worked out plainly.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <vector>

#include "batch/batch_form.h"
#include "scan_picture.h"
#include "segmentation/automatic_levels.h"
#include "segmentation/cell_geometry.h"
#include "segmentation/number_text.h"
#include "segmentation/object_colour.h"
#include "segmentation/smooth_analysis.h"
#include "segmentation/smooth_threshold.h"
#include "settings/replay.h"
#include "tests/oracle/automatic_levels.h"

namespace {

using segmentation::CellGeometry;

// One run of the first test: a picture of width x height pixels, cut into n x n cells. The grid
// field chooses whether the analysis's levels stay (Auto) or each cell gets its own automatic
// level (Otsu).
struct Case {
  const char* name;
  int width, height, n;
  settings::GridUse grid;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of by its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FinerGrid : public ::testing::TestWithParam<Case> {};

TEST_P(FinerGrid, AnalysisAndLevelsFollowTheRulesOnTheFinerCells) {
  const Case& c = GetParam();
  QTemporaryDir folder;
  const QString input = folder.filePath(QStringLiteral("scan.bmp"));
  const QImage picture = batch_test::inkedScanPicture(c.width, c.height);
  ASSERT_TRUE(picture.save(input, "BMP"));
  settings::Settings s;
  s.level1 = "150";  // level 2 follows: 120
  s.perMille = "300";

  batch::BatchForm form(c.n);
  batch::BatchInput opened(QFile::encodeName(input).toStdString());
  form.open(opened);
  settings::applyFields(form, s);
  settings::applyAnalysis(form, s, c.grid, c.n);

  // The rules: counts of level 1's object pixels per cell, the limit, weak
  // cells again at level 2 over their extended bounds.
  const CellGeometry cells = CellGeometry::of(1, 1, c.width, c.height, c.n);  // for the cells' order only
  // Cell bounds by the rule's words; the last row and column of cells
  // reach to the region's end in the analysis's second pass.
  auto bounds = [&](int r, int col) { return oracle::plainCell(1, 1, c.width, c.height, c.n, r, col); };
  auto red = [&](int x, int y) { return x < c.width && y < c.height ? qRed(picture.pixel(x, y)) : -1; };
  std::vector<int> counts;
  for (int r = 1; r <= c.n; ++r) {
    for (int col = 1; col <= c.n; ++col) {
      int count = 0;
      const oracle::PlainCell b = bounds(r, col);
      for (auto y = b.top; y <= b.bottom; ++y) {
        for (auto x = b.left; x <= b.right; ++x) count += red(static_cast<int>(x), static_cast<int>(y)) >= 150;
      }
      counts.push_back(count);
    }
  }
  const int largest = *std::max_element(counts.begin(), counts.end());
  const int limit = largest - 300 * largest / 1000;
  std::vector<int> levels(static_cast<std::size_t>(c.width * c.height), 150);  // by pixel, in the region
  int weakCells = 0;
  for (int r = 1; r <= c.n; ++r) {
    for (int col = 1; col <= c.n; ++col) {
      if (counts[static_cast<std::size_t>(cells.index(r, col))] >= limit) continue;
      ++weakCells;
      const oracle::PlainCell b = bounds(r, col);
      const int bottom = r == c.n ? c.height : static_cast<int>(b.bottom);
      const int right = col == c.n ? c.width : static_cast<int>(b.right);
      for (int y = static_cast<int>(b.top); y <= std::min(bottom, c.height - 1); ++y) {
        for (int x = static_cast<int>(b.left); x <= std::min(right, c.width - 1); ++x) {
          levels[static_cast<std::size_t>(y * c.width + x)] = 120;
        }
      }
    }
  }
  if (c.n > 1) {
    EXPECT_GT(weakCells, 0);
  }
  std::vector<std::int32_t> automatic;
  if (c.grid == settings::GridUse::Otsu) {
    // Then each cell (plain bounds) at its own level.
    automatic = oracle::plainAutomaticLevels(
        [&](std::int64_t x, std::int64_t y) { return x < c.width && y < c.height ? qRed(picture.pixel(static_cast<int>(x), static_cast<int>(y))) : -1; },
        1, 1, c.width, c.height, c.n);
    for (int r = 1; r <= c.n; ++r) {
      for (int col = 1; col <= c.n; ++col) {
        const oracle::PlainCell b = bounds(r, col);
        for (auto y = b.top; y <= std::min<std::int64_t>(b.bottom, c.height - 1); ++y) {
          for (auto x = b.left; x <= std::min<std::int64_t>(b.right, c.width - 1); ++x) {
            levels[static_cast<std::size_t>(y * c.width + x)] = automatic[static_cast<std::size_t>(cells.index(r, col))];
          }
        }
      }
    }
  }

  for (int r = 1; r <= c.n; ++r) {
    for (int col = 1; col <= c.n; ++col) {
      const std::size_t k = static_cast<std::size_t>(cells.index(r, col));
      const std::string expected = c.grid == settings::GridUse::Otsu ? segmentation::writeInteger(automatic[k])
                                   : counts[k] < limit               ? "120"
                                                                     : "150";
      ASSERT_EQ(form.cellText(r, col), expected) << "cell (" << r << ", " << col << ")";
    }
  }
  const foundation::Surface work = form.workPixels();
  int inkInCells = 0;  // background: below the level
  for (int y = 1; y <= std::min(static_cast<int>(bounds(c.n, 1).bottom), c.height - 1); ++y) {
    for (int x = 1; x <= std::min(static_cast<int>(bounds(1, c.n).right), c.width - 1); ++x) inkInCells += work.row(y)[x] == 0xFFFFFFFFu;
  }
  EXPECT_GT(inkInCells, 0);
  for (int y = 1; y < c.height; ++y) {
    for (int x = 1; x < c.width; ++x) {
      const int level = levels[static_cast<std::size_t>(y * c.width + x)];
      const std::uint32_t expected = red(x, y) >= level ? 0xFF000000u : 0xFFFFFFFFu;
      ASSERT_EQ(work.row(y)[x], expected) << "pixel (" << x << ", " << y << ") at level " << level;
    }
  }
  EXPECT_THROW(form.cellText(c.n + 1, 1), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Cells, FinerGrid,
                         ::testing::Values(Case{"auto_27", 130, 100, 27, settings::GridUse::Auto},
                                           Case{"otsu_27", 130, 100, 27, settings::GridUse::Otsu},
                                           Case{"otsu_3", 50, 40, 3, settings::GridUse::Otsu},
                                           Case{"auto_99_cells_of_one_pixel", 120, 99, 99, settings::GridUse::Auto},
                                           // Enough pixels for the first pass to write past the cache and
                                           // note level 2 for the weak cells; odd sizes put the rows' starts
                                           // at every alignment.
                                           Case{"auto_27_written_past_the_cache", 1103, 1001, 27,
                                                settings::GridUse::Auto},
                                           Case{"otsu_99_written_past_the_cache", 1103, 1001, 99,
                                                settings::GridUse::Otsu}),
                         [](const auto& info) { return std::string(info.param.name); });

// The batch's "--grid otsu --smooth": the pixels of typing each automatic
// level (a cell edit each) and then the smooth threshold, with the cell edits
// left out, and with the analysis writing no pixel that the smooth threshold
// writes again; the fields and the grid as the whole analysis leaves them.
struct SmoothCase {
  const char* name;
  int width, height, n;
  const char* x1;
  std::int32_t x2;  // of the region; beyond the picture for some
  // Sets the object colour to 255 instead of 0, and with it which pixel value the test counts as
  // an object.
  bool whiteObjects;
};

void PrintTo(const SmoothCase& c, std::ostream* out) { *out << c.name; }

class SmoothAutomatic : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothAutomatic, WritesTheTypedLevelsSmoothThresholdWithoutTheCellEdits) {
  const SmoothCase& c = GetParam();
  QTemporaryDir folder;
  const QString input = folder.filePath(QStringLiteral("scan.bmp"));
  ASSERT_TRUE(batch_test::inkedScanPicture(c.width, c.height).save(input, "BMP"));
  settings::Settings s;
  s.level1 = "150";
  s.perMille = "300";
  s.x1 = c.x1;
  s.x2 = std::to_string(c.x2);
  s.objectColour = c.whiteObjects ? 255 : 0;

  auto opened = [&](batch::BatchForm& form) {
    batch::BatchInput file(QFile::encodeName(input).toStdString());
    form.open(file);
    settings::applyFields(form, s);
  };
  auto analysed = [&](batch::BatchForm& form) {
    opened(form);
    settings::applyAnalysis(form, s, settings::GridUse::Auto, c.n);
  };
  // Typed as a person would, then the whole analysis with the levels straight
  // to the smooth threshold, then the analysis without the pixels written again.
  batch::BatchForm typed(c.n);
  analysed(typed);
  segmentation::typeAutomaticLevels(typed, c.n);
  segmentation::smoothGrid(typed, c.n);
  batch::BatchForm whole(c.n);
  analysed(whole);
  segmentation::smoothBetweenAutomaticLevels(whole, c.n);
  batch::BatchForm direct(c.n);
  opened(direct);
  if (direct.objectColour() != *s.objectColour) segmentation::toggleObjectColour(direct);
  segmentation::analyseThenSmoothBetweenAutomaticLevels(direct, c.n);

  const foundation::Surface expected = typed.workPixels();
  for (batch::BatchForm* form : {&whole, &direct}) {
    const foundation::Surface found = form->workPixels();
    int objects = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(found.row(y)[x], expected.row(y)[x]) << "pixel (" << x << ", " << y << ")";
        objects += found.row(y)[x] == (c.whiteObjects ? 0xFFFFFFFFu : 0xFF000000u);
      }
    }
    EXPECT_GT(objects, 0);
    EXPECT_LT(objects, c.width * c.height);
  }
  for (int f = 0; f <= static_cast<int>(segmentation::Field::Limit); ++f) {
    const auto field = static_cast<segmentation::Field>(f);
    EXPECT_EQ(direct.text(field), whole.text(field)) << "field " << f;
  }
  EXPECT_EQ(direct.armedFlag(), whole.armedFlag());
  for (int r = 1; r <= c.n; ++r) {
    for (int col = 1; col <= c.n; ++col) {
      ASSERT_EQ(direct.cellText(r, col), whole.cellText(r, col)) << "cell (" << r << ", " << col << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SmoothAutomatic,
    ::testing::Values(SmoothCase{"nine", 130, 100, 9, "3", 130, false},
                      SmoothCase{"finer_white_objects", 130, 100, 27, "3", 130, true},
                      SmoothCase{"region_beyond_the_picture", 97, 61, 3, "3", 140, false},
                      SmoothCase{"first_column_below_one", 130, 100, 9, "-4", 120, false},
                      // Fewer columns than cells: the smooth threshold writes nothing, the analysis all.
                      SmoothCase{"cells_empty", 130, 100, 27, "3", 20, false},
                      SmoothCase{"finer_written_past_the_cache", 1103, 1001, 27, "3", 1103, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// "--grid otsu" without a level 1: the strips the cells do not reach take the
// lowest automatic level of the cells beside them (the last column and row),
// so a gutter that runs from the last column into the strip stays paper.
class PageLevel : public ::testing::TestWithParam<int> {};

TEST_P(PageLevel, StripsTakeTheLowestLevelOfTheCellsBesideThem) {
  const int n = GetParam(), width = 130, height = 100;
  const oracle::PlainCell last = oracle::plainCell(1, 1, width, height, n, n, n);
  const auto gutter = last.left;  // from the last column's left edge on
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int grey = x >= gutter ? 120 : y % 10 < 6 && x % 6 == 0 ? 30 : 220;
      picture.setPixel(x, y, qRgb(grey, grey, grey));
    }
  }
  QTemporaryDir folder;
  const QString input = folder.filePath(QStringLiteral("scan.bmp"));
  ASSERT_TRUE(picture.save(input, "BMP"));
  settings::Settings s;
  s.x1 = "1";
  s.y1 = "1";
  batch::BatchForm form(n);
  batch::BatchInput opened(QFile::encodeName(input).toStdString());
  std::atomic<bool> stop = false;
  ASSERT_TRUE(batch::processPage(form, opened.page(0), s, batch::Analysis{settings::GridUse::Otsu, n, false}, stop));

  const std::vector<std::int32_t> levels = oracle::plainAutomaticLevels(
      [&](std::int64_t x, std::int64_t y) { return x < width && y < height ? qRed(picture.pixel(static_cast<int>(x), static_cast<int>(y))) : -1; },
      1, 1, width, height, n);
  std::int32_t lowest = 255;
  for (int k = 0; k < n; ++k) {
    lowest = std::min({lowest, levels[static_cast<std::size_t>(k * n + n - 1)], levels[static_cast<std::size_t>((n - 1) * n + k)]});
  }
  EXPECT_EQ(form.text(segmentation::Field::Level1), segmentation::writeInteger(lowest));
  ASSERT_LE(lowest, 120);
  // The strip's gutter is paper, as in the cells beside it.
  ASSERT_LT(last.right, width - 1);
  const foundation::Surface work = form.workPixels();
  const std::uint32_t paper = 0xFF000000u | (static_cast<std::uint32_t>(form.objectColour()) * 0x010101u);
  for (int y = 1; y < height; ++y) {
    for (int x = static_cast<int>(last.right) + 1; x < width; ++x) ASSERT_EQ(work.row(y)[x], paper) << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, PageLevel, ::testing::Values(9, 27));
